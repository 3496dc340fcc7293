/*
 * Works out which frames an export copies and when each appears. plan_export picks the frames and
 * the time base once; frame_stamp then turns source times into copy times by subtracting that
 * base. A GIF copy starts at the trim point, while an MP4 copy shifts its zero so that frames fall
 * inside slots, not on their edges.
 */
#include "player/export_plan.hpp"

#include <algorithm>
#include <cmath>

#include "core/utf8.hpp"
#include "player/export.hpp"
#include "player/video_source.hpp"

namespace kivo::player {

namespace {

// A frame this close past the slot still takes it.
constexpr double kSlotSlack = 0.001;

}  // namespace

std::string export_extension(const std::filesystem::path& source, std::uint8_t gif_quality) {
    if (gif_quality != kSameFormat) return "gif";
    const std::string name = source.filename().native();
    const std::size_t dot = name.rfind('.');
    // "clip.MP4" gives "MP4", while "clip", ".clip" and "clip." all fall back to "mp4".
    if (dot == std::string::npos || dot == 0 || dot + 1 == name.size()) return "mp4";
    return utf8_lossy(std::string_view(name).substr(dot + 1));
}

const recorder::GifQualityRow& export_quality(std::uint8_t gif_quality) {
    const std::size_t q = gif_quality == kSameFormat ? 1 : std::min<std::size_t>(gif_quality, 2);
    return recorder::kGifQualityRows[q];
}

std::vector<std::size_t> kept_frames(std::span<const double> starts, double trim_in, double trim_out) {
    // Counts the frames starting at or before `trim_in`; the last of them is on screen. With
    // starts 0, 1, 2, 3 and a trim from 1.5 to 3 the count is 2, so frames 1 and 2 are kept.
    const std::size_t on_screen = std::size_t(
        std::partition_point(starts.begin(), starts.end(), [&](double t) { return t <= trim_in; }) - starts.begin());
    const std::size_t first = on_screen == 0 ? 0 : on_screen - 1;
    std::vector<std::size_t> kept;
    if (first >= starts.size()) return kept;
    kept.push_back(first);
    for (std::size_t i = first + 1; i < starts.size() && starts[i] < trim_out; ++i) kept.push_back(i);
    return kept;
}

std::uint32_t export_rate(std::size_t frames, double duration) {
    // 300 frames in 10 s give 30. The 0.001 floor avoids a division by zero and also replaces a
    // NaN duration, since fmax then returns its other side.
    const double r = std::round(double(frames) / std::fmax(duration, 0.001));
    if (!(r >= 1)) return 1;
    return r >= 60 ? 60 : std::uint32_t(r);
}

double mp4_time_base(double trim_in, double first_start, std::uint32_t rate) {
    const double p = 1.0 / rate;
    // At rate 10, with a first start of 2.0 and a trim at 2.26, k is floor(2.6 - 0.5) = 2 and the
    // base 2.0 + 1.5 * 0.1 = 2.15. A trim at the first start gives k = -1, which is raised to 0.
    const double k = std::floor((trim_in - first_start) / p - 0.5);
    return first_start + (std::fmax(k, 0.0) - 0.5) * p;
}

std::chrono::nanoseconds stamp_of(double seconds) {
    // Past this the nanosecond count no longer fits.
    constexpr double kLongest = 9.2e9;
    if (!(seconds >= 0) || seconds >= kLongest) return std::chrono::nanoseconds(0);
    return std::chrono::nanoseconds(std::int64_t(std::llround(seconds * 1e9)));
}

bool SlotClock::skips(double start) const { return next_ > start + kSlotSlack; }

// With a period of 0.25, a first frame at 0 sets the next slot to 0.25. A frame at 0.3 moves it to
// 0.5, still on the grid; one at 1.0 comes too late for that grid and restarts it at 1.25.
void SlotClock::advance(double start) {
    // fmax passes over a missing (not a number) side.
    const double a = std::fmax(next_, start - period_) + period_;
    next_ = a > start ? a : start + period_;
}

ExportSize export_size(std::uint32_t width, std::uint32_t height, bool mp4_to_gif, std::uint32_t width_cap) {
    if (!mp4_to_gif || width <= width_cap) return {width, height};
    const double h = std::round(double(width_cap) * height / width);
    return {width_cap, h < 1 ? 1u : std::uint32_t(h)};
}

ExportPlan plan_export(const VideoTimes& times, bool source_is_mp4, const std::filesystem::path& output, double trim_in,
                       double trim_out, std::uint8_t gif_quality) {
    ExportPlan plan;
    plan.kept = kept_frames(times.starts, trim_in, trim_out);
    plan.trim_out = trim_out;
    plan.rate = export_rate(times.starts.size(), times.duration);
    plan.gif_output = opens_as_gif(output);
    plan.mp4_to_gif = source_is_mp4 && plan.gif_output;
    plan.quality = export_quality(gif_quality);
    if (plan.gif_output) {
        plan.base = trim_in;
        plan.palette_size = source_is_mp4 ? plan.quality.palette_size : 256;
        plan.tolerance = source_is_mp4 ? 4 : 0;
        const double end = std::isnan(times.duration) ? trim_out : std::fmin(trim_out, times.duration);
        plan.gif_end = stamp_of(end - plan.base);
    } else {
        const double first = plan.kept.empty() ? 0.0 : times.starts[plan.kept.front()];
        plan.base = mp4_time_base(trim_in, first, plan.rate);
    }
    return plan;
}

std::chrono::nanoseconds frame_stamp(const ExportPlan& plan, const VideoTimes& times, std::size_t i) {
    const std::size_t n = times.starts.size();
    double v = i < n ? times.starts[i] : 0.0;
    if (!plan.gif_output) {
        const double next = i + 1 < n ? times.starts[i + 1] : times.duration;
        // For a frame from 2.0 to 2.5 at rate 10 and base 2.15, the stamp is 2.4 - 2.15 = 0.25 s,
        // the middle of slot 2. fmax keeps a frame shorter than a period from being stamped before
        // its own start.
        v = std::fmax(v, std::fmin(next, plan.trim_out) - 1.0 / plan.rate);
    }
    // The first frame of a GIF copy may start before `trim_in`; stamp_of turns the negative
    // difference into zero.
    return stamp_of(v - plan.base);
}

}  // namespace kivo::player
