#pragma once
// The decoding half of an export: the kept frames decoded in order, thinned,
// stamped and sized, and handed to the writer over the frame channel,
// waiting while it is full.

#include <atomic>
#include <cstddef>
#include <filesystem>
#include <functional>
#include <optional>

#include "core/error.hpp"
#include "core/image.hpp"
#include "player/export_plan.hpp"
#include "recorder/captured_frame.hpp"

namespace kivo::player {

// Frame i of the export's source as a picture; nothing when none came out.
using FrameDecode = std::function<Result<std::optional<RgbaImage>>(std::size_t i)>;

struct FeedReport {
    std::size_t sent = 0;
    std::size_t left_out = 0;  // frames that failed to decode
};

// Stops early when `cancel` is set or the writer has gone. A frame that fails
// to decode is logged and left out; when every one failed, the last failure
// comes back under "none of the video's frames could be decoded". `frames`
// is dropped on return, which tells the writer that no more frames come.
Result<FeedReport> feed_frames(const ExportPlan& plan, const VideoTimes& times, const FrameDecode& decode,
                               recorder::FrameSender frames, const std::atomic<bool>& cancel,
                               const std::filesystem::path& source);

}  // namespace kivo::player
