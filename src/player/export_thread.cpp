/*
 * Carries one export from reserved name to published file. prepare_export reserves the name and
 * splits the shared state into a job for the thread and a handle for the UI. run_export then has
 * write_copy fill the part file, with decoding on a second thread and writing on the current one,
 * and finish_export publishes or discards the result. A failure, a cancel or a Panic caught there
 * removes the part file and releases the name before the outcome is sent.
 */
#include "player/export_thread.hpp"

#include <mutex>
#include <system_error>
#include <utility>

#include "core/fatal.hpp"
#include "core/thread.hpp"
#include "library/naming.hpp"
#include "library/publish.hpp"
#include "player/export_plan.hpp"
#include "player/gif_video.hpp"
#include "recorder/gif_writer.hpp"
#include "recorder/mp4_writer.hpp"

namespace kivo::player {

namespace fs = std::filesystem;

namespace {

// Joins a scoped thread on every way out, so that it never outlives what it borrows.
template <typename T>
class ScopedThread {
public:
    explicit ScopedThread(JoinHandle<T> handle) : handle_(std::move(handle)) {}
    ScopedThread(const ScopedThread&) = delete;
    ScopedThread& operator=(const ScopedThread&) = delete;
    ~ScopedThread() {
        if (handle_.joinable()) (void)handle_.join();
    }
    Result<T> join() { return handle_.join(); }

private:
    JoinHandle<T> handle_;
};

// Neither the part file nor the reserved name may outlive an export that made no copy.
void discard_export(const fs::path& part, const fs::path& output) {
    std::error_code ignored;
    fs::remove(part, ignored);
    library::release_reservation(output);
}

// The copy written to `part`: the count of frames left out of it.
Result<std::size_t> write_copy(const ExportJob& job, const fs::path& part, const ExportDecoders& decoders,
                               const ExportWriter& writer) {
    auto opened = VideoSource::open(job.source, GifLoad::Whole);
    if (!opened) return fail(std::move(opened.error()));
    VideoSource& source = *opened;
    // Refused before the decoder thread starts and before the writer is called.
    if (source.mp4() && source.mp4()->has_b_frames) return fail(kBFramesRefused);
    const VideoTimes times = video_times(source);
    const ExportPlan plan = plan_export(times, source.mp4() != nullptr, job.output, job.trim_in, job.trim_out,
                                        job.gif_quality);
    const std::atomic<bool>& cancel = *job.cancel;

    auto channel = recorder::frame_channel();
    // The thread borrows `source`, `times`, `plan`, `decoders` and `job`, so `decoder` is declared
    // after the locals among them: it is destroyed, and thus joined, first. The sender is moved
    // in, because the writer learns of the end only when the feeding side drops it.
    ScopedThread<Result<FeedReport>> decoder(spawn("export-decode", [&, frames = std::move(channel.sender)]() mutable {
        const FrameDecode decode = decoders(source);
        return feed_frames(plan, times, decode, std::move(frames), cancel, job.source);
    }));
    Result<void> written = writer(plan, std::move(channel.receiver), part, cancel);
    // The outer Result tells whether the thread itself came through, the inner one what
    // feed_frames returned. Joining before either result is judged also makes `left_out` final.
    Result<Result<FeedReport>> fed = decoder.join();
    // The decoder's failure explains the writer's, never the other way round.
    if (!fed) return fail("decoding the video crashed");
    if (!*fed) return fail(std::move(fed->error()));
    if (!written) return fail(std::move(written.error()));
    return (*fed)->left_out;
}

}  // namespace

// The plan alone picks the format. A GIF takes its palette, tolerance and end time from it, an MP4
// only the rate; what write_mp4 returns on success is dropped, as the caller needs only success or
// failure.
ExportWriter recording_writers() {
    return [](const ExportPlan& plan, recorder::FrameReceiver frames, const fs::path& part,
              const std::atomic<bool>& cancel) -> Result<void> {
        if (plan.gif_output)
            return recorder::write_gif(std::move(frames), part, cancel, plan.palette_size, plan.tolerance,
                                       plan.gif_end);
        auto written = recorder::write_mp4(std::move(frames), plan.rate, part, cancel, false);
        if (!written) return fail(std::move(written.error()));
        return {};
    };
}

PreparedExport prepare_export(const ExportRequest& request, Waker waker, const Clock& clock) {
    fs::path folder = request.source.parent_path();
    // A bare file name has an empty parent path, which stands for the current folder.
    if (folder.empty()) folder = ".";
    // The name is reserved at once, so a second export or capture in the
    // same second takes the next number.
    const fs::path output = library::unique_capture_path(folder, export_extension(request.source, request.gif_quality),
                                                         clock);
    auto outcome = channel<Result<ExportSaved>>();
    // One flag shared by both sides: the handle sets it, the job's threads read it, and the shared
    // pointer keeps it alive for whichever side lasts longer.
    auto cancel = std::make_shared<std::atomic<bool>>(false);
    ExportJob job{std::move(outcome.sender), request.source,  output,           cancel,
                  std::move(waker),          request.trim_in, request.trim_out, request.gif_quality};
    return {std::move(job), ExportHandle{std::move(outcome.receiver), clock.now(), std::move(cancel)}};
}

VideoTimes video_times(VideoSource& source) {
    VideoTimes times;
    if (const Mp4Video* mp4 = source.mp4()) {
        times.starts.reserve(mp4->frames.size());
        for (const FrameEntry& f : mp4->frames) times.starts.push_back(f.time);
        times.duration = mp4->duration;
    } else if (GifVideo* gif = source.gif()) {
        // The frame list of a GIF has its own mutex, held until starts and duration are both
        // copied so that they belong together. A source that is neither kind gives no starts and a
        // duration of 0.
        std::lock_guard lock(gif->list->mutex);
        times.starts.reserve(gif->list->frames.size());
        for (const auto& [frame, start] : gif->list->frames) times.starts.push_back(start);
        times.duration = gif->list->duration;
    }
    return times;
}

Result<ExportSaved> finish_export(Result<std::size_t> written, const fs::path& part, const fs::path& output,
                                  const std::atomic<bool>& cancel) {
    if (!written) {
        discard_export(part, output);
        return fail(std::move(written.error()));
    }
    // A cancelled feed ends like a finished one, so `written` can hold a success for a copy cut
    // short. Without this test such a part file would be published.
    if (cancel.load()) {
        discard_export(part, output);
        return fail("saving was cancelled");
    }
    // Never over a file that appeared at the name meanwhile: that one keeps
    // its name and the copy takes the next free one.
    auto published = library::publish_part_file(part, output);
    if (!published) {
        discard_export(part, output);
        return fail(std::move(published.error()).context(fmt::format("can't save {}", output.string())));
    }
    // The published path is returned and not `output`, since the copy may have landed under
    // another name.
    return ExportSaved{std::move(*published), *written};
}

Result<ExportSaved> run_export(const ExportJob& job, const ExportDecoders& decoders, const ExportWriter& writer) {
    const fs::path part = library::part_path(job.output);
    try {
        return finish_export(write_copy(job, part, decoders, writer), part, job.output, *job.cancel);
    } catch (const Panic&) {
        discard_export(part, job.output);
        return fail("the export crashed");
    }
}

void export_video_thread(ExportJob job, const ExportDecoders& decoders, const ExportWriter& writer) {
    (void)job.outcome.send(run_export(job, decoders, writer));
    // Woken only after the send, so that a poll caused by the wake finds the outcome already on
    // the channel.
    job.waker.wake();
}

}  // namespace kivo::player
