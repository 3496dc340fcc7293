#pragma once
// The arithmetic of an export, apart from any file or thread: which frames go
// into the copy, at what rate, where its time zero lies, which source frames
// an MP4 saved as a GIF skips, what each frame is stamped and how large the
// copy's pictures are.

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <limits>
#include <span>
#include <string>
#include <vector>

#include "recorder/gif_quality.hpp"

namespace kivo::player {

// The extension of the copy's name: the source's own (as written, upper case
// included; "mp4" when it has none) for a copy in the source's format, "gif"
// for any GIF quality.
std::string export_extension(const std::filesystem::path& source, std::uint8_t gif_quality);

// The quality row an export uses: a copy in the source's format counts as
// Balanced (only an MP4 saved as a GIF reads the row).
const recorder::GifQualityRow& export_quality(std::uint8_t gif_quality);

// The frames from the one on screen at `trim_in` to the last that starts
// before `trim_out`; `starts` are the frames' start times in order.
std::vector<std::size_t> kept_frames(std::span<const double> starts, double trim_in, double trim_out);

// Whole frames per second of a video of `frames` frames lasting `duration`, 1 to 60.
std::uint32_t export_rate(std::size_t frames, double duration);

// Time zero of an MP4 copy: half a period before the grid point of period
// 1 / rate (from the first kept frame's start) that `trim_in` falls nearest
// past, so that evenly spaced frames land in the middle of their slots.
double mp4_time_base(double trim_in, double first_start, std::uint32_t rate);

// A time in seconds as a frame stamp; zero when negative, not a number or too large.
std::chrono::nanoseconds stamp_of(double seconds);

// Lets through at most one frame per period of source time, on a grid that
// starts at the first frame and restarts one period after any frame that
// comes more than a period after the current slot.
class SlotClock {
public:
    explicit SlotClock(double period) : period_(period) {}
    // True when the frame starting at `start` falls before the next slot.
    bool skips(double start) const;
    // Moves past the frame starting at `start` (called for every frame let through).
    void advance(double start);
    double next() const { return next_; }

private:
    double period_;
    double next_ = -std::numeric_limits<double>::infinity();
};

struct ExportSize {
    std::uint32_t width = 0;
    std::uint32_t height = 0;
    bool operator==(const ExportSize&) const = default;
};

// The copy's picture size, decided from its first picture: an MP4 saved as a
// GIF is narrowed to the quality's width cap, keeping the aspect ratio.
ExportSize export_size(std::uint32_t width, std::uint32_t height, bool mp4_to_gif, std::uint32_t width_cap);

// Start times of the source's frames and its duration, in seconds.
struct VideoTimes {
    std::vector<double> starts;
    double duration = 0;
};

// Everything the decoder and the writer of one export need to know.
struct ExportPlan {
    std::vector<std::size_t> kept;
    double trim_out = 0;
    std::uint32_t rate = 1;
    double base = 0;  // source time that becomes the copy's time zero
    bool gif_output = false;
    bool mp4_to_gif = false;
    recorder::GifQualityRow quality;  // its rate, width cap and palette apply to MP4 → GIF only
    int palette_size = 256;
    std::uint8_t tolerance = 0;
    std::chrono::nanoseconds gif_end{0};  // where a GIF copy's last frame ends
};

ExportPlan plan_export(const VideoTimes& times, bool source_is_mp4, const std::filesystem::path& output, double trim_in,
                       double trim_out, std::uint8_t gif_quality);

// The stamp of kept frame i. An MP4 copy stamps a frame at the last slot of
// its own display interval, so that the writer's repetition of each frame up
// to its stamp shows it for its whole interval; a GIF copy stamps its start.
std::chrono::nanoseconds frame_stamp(const ExportPlan& plan, const VideoTimes& times, std::size_t i);

}  // namespace kivo::player
