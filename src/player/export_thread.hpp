#pragma once
// The export thread: it opens the video again, plans the copy, runs a decoder
// thread that feeds one of the recording writers, and puts the finished part
// file in place under the reserved name (or a fresh one when that was taken
// meanwhile). Every way it can end without a copy removes the part file and
// gives the reserved name back.

#include <atomic>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>

#include "core/channel.hpp"
#include "core/clock.hpp"
#include "core/error.hpp"
#include "core/waker.hpp"
#include "player/export.hpp"
#include "player/export_feed.hpp"
#include "player/export_plan.hpp"
#include "player/video_source.hpp"
#include "recorder/captured_frame.hpp"

namespace kivo::player {

inline constexpr const char* kBFramesRefused =
    "this video stores its frames out of order (B-frames), which Kivo's player doesn't support";

struct ExportJob {
    Sender<Result<ExportSaved>> outcome;
    std::filesystem::path source;
    std::filesystem::path output;  // the reserved final name
    std::shared_ptr<std::atomic<bool>> cancel;
    Waker waker;
    double trim_in = 0;
    double trim_out = 0;
    std::uint8_t gif_quality = kSameFormat;
};

// An export ready to start: its name reserved beside the source (with the
// source's extension, or "gif"), its job, and the handle the UI keeps.
struct PreparedExport {
    ExportJob job;
    ExportHandle handle;
};
PreparedExport prepare_export(const ExportRequest& request, Waker waker, const Clock& clock);

// Makes the frame decoder of one export's source. It is called on the decoder
// thread, so that a codec lives and dies on the thread that made it.
using ExportDecoders = std::function<FrameDecode(VideoSource& source)>;

// The player's video decoder.
ExportDecoders video_decoders();

// Writes the copy's part file from the frames: the MP4 or the GIF writer, or a test's.
using ExportWriter = std::function<Result<void>(const ExportPlan& plan, recorder::FrameReceiver frames,
                                                const std::filesystem::path& part, const std::atomic<bool>& cancel)>;

// The recording writers, as the plan asks for them.
ExportWriter recording_writers();

// The source's frame start times and duration (a GIF's read under its list's lock).
VideoTimes video_times(VideoSource& source);

// How the export ends once the writer and the decoder are done: `written` is
// the count of frames left out, or the error that stopped the copy.
Result<ExportSaved> finish_export(Result<std::size_t> written, const std::filesystem::path& part,
                                  const std::filesystem::path& output, const std::atomic<bool>& cancel);

// The export from opening the source to the outcome; a crash inside it
// becomes "the export crashed" and still cleans up.
Result<ExportSaved> run_export(const ExportJob& job, const ExportDecoders& decoders,
                               const ExportWriter& writer = recording_writers());

// The body of the detached export thread: runs the export, sends its outcome
// (ignored when nobody listens any more) and wakes the UI.
void export_video_thread(ExportJob job, const ExportDecoders& decoders,
                         const ExportWriter& writer = recording_writers());

}  // namespace kivo::player
