#include "app/recording_start.hpp"

#include <algorithm>

#include "recorder/gif_quality.hpp"

namespace kivo::app {

namespace {

// Truncated toward zero with unsigned saturation; NaN and negatives give 0.
std::uint32_t whole(float v) {
    if (!(v > 0)) return 0;
    return v >= 4294967296.0f ? 0xFFFFFFFFu : std::uint32_t(v);
}

}  // namespace

recorder::RegionPoints recording_region(float x0, float y0, float x1, float y1, std::uint32_t monitor_width,
                                        std::uint32_t monitor_height) {
    const std::uint32_t x = whole(std::max(x0, 0.0f)), y = whole(std::max(y0, 0.0f));
    const std::uint32_t w = std::max(whole(x1 - x0), 16u), h = std::max(whole(y1 - y0), 16u);
    auto room = [](std::uint32_t size, std::uint32_t at) { return size > at ? size - at : 0u; };
    return {x, y, std::min(room(monitor_width, x), w), std::min(room(monitor_height, y), h)};
}

VideoParameters video_parameters(const config::Settings& settings) {
    const recorder::GifQualityRow& row =
        recorder::kGifQualityRows[std::min<std::size_t>(std::size_t(settings.gif_quality), 2)];
    const bool is_gif = settings.video_format == config::VideoFormat::Gif;
    std::uint32_t fps = settings.video_fps, max_width = settings.video_max_width;
    if (is_gif) {
        fps = std::min(fps, row.fps);
        max_width = std::min(max_width, row.width_cap);
    }
    return {std::clamp(fps, 1u, 60u), std::max(max_width, 320u), row.palette_size, is_gif};
}

}  // namespace kivo::app
