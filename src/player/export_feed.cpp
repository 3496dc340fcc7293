/*
 * Decodes the kept frames one after another and sends them, sized and stamped, to the writer. For
 * an MP4 saved as a GIF, a slot clock drops frames that come too soon. A cancel or a departed
 * writer ends the loop without an error of its own, so the caller has to look at the flag itself.
 */
#include "player/export_feed.hpp"

#include <utility>

#include "core/log.hpp"
#include "resize/resize.hpp"

namespace kivo::player {

namespace {

// Brings every picture to the size decided from the first one; the resampler
// is planned once for the size the pictures come in.
class Sizing {
public:
    Sizing(bool mp4_to_gif, std::uint32_t width_cap) : mp4_to_gif_(mp4_to_gif), width_cap_(width_cap) {}

    RgbaImage fit(RgbaImage picture) {
        // The first picture fixes the output size for the whole copy; a later picture of another
        // size is scaled to it, whatever its own aspect ratio.
        if (!size_) size_ = export_size(picture.width, picture.height, mp4_to_gif_, width_cap_);
        if (picture.width == size_->width && picture.height == size_->height) return picture;
        if (!resampler_ || resampler_->src_width != picture.width || resampler_->src_height != picture.height)
            resampler_ = resize::make_resampler(picture.width, picture.height, size_->width, size_->height);
        return resize::resize_rgba(*resampler_, picture);
    }

private:
    bool mp4_to_gif_;
    std::uint32_t width_cap_;
    std::optional<ExportSize> size_;
    std::optional<resize::Resampler> resampler_;
};

}  // namespace

Result<FeedReport> feed_frames(const ExportPlan& plan, const VideoTimes& times, const FrameDecode& decode,
                               recorder::FrameSender frames, const std::atomic<bool>& cancel,
                               const std::filesystem::path& source) {
    auto log = log::target("kivo::player");
    SlotClock slots(1.0 / plan.quality.fps);
    Sizing sizing(plan.mp4_to_gif, plan.quality.width_cap);
    FeedReport report;
    std::optional<Error> last_error;
    for (const std::size_t i : plan.kept) {
        if (cancel.load()) break;
        const double start = i < times.starts.size() ? times.starts[i] : 0.0;
        // Thinned before decoding: a skipped frame costs nothing.
        if (plan.mp4_to_gif && slots.skips(start)) continue;
        Result<std::optional<RgbaImage>> decoded = decode(i);
        // The slot is used up even when decoding failed or gave no picture, so another frame
        // inside the same period is still skipped.
        slots.advance(start);
        if (!decoded) {
            log->warn("leaving frame {} of {} out of the copy: {}", i, source.string(), decoded.error().full());
            last_error = std::move(decoded.error());
            ++report.left_out;
            continue;
        }
        // A frame without a picture counts neither as sent nor as left out.
        if (!*decoded) continue;
        recorder::CapturedFrame frame{sizing.fit(std::move(**decoded)), frame_stamp(plan, times, i)};
        if (!frames.send(std::move(frame))) break;  // the writer has gone
        ++report.sent;
    }
    frames = {};  // the writer learns now that no more frames come
    if (report.sent == 0 && last_error)
        return fail(std::move(*last_error).context("none of the video's frames could be decoded"));
    return report;
}

}  // namespace kivo::player
