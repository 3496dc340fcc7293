/*
 * Works out a recording's region and video parameters from its arguments alone, keeping no state.
 */
#include "app/recording_start.hpp"

#include <algorithm>

#include "capture/points.hpp"
#include "recorder/gif_quality.hpp"

namespace kivo::app {

recorder::RegionPoints recording_region(float x0, float y0, float x1, float y1, std::uint32_t monitor_width,
                                        std::uint32_t monitor_height) {
    const capture::WholeSpan across = capture::whole_span(x0, x1, monitor_width);
    const capture::WholeSpan down = capture::whole_span(y0, y1, monitor_height);
    const std::uint32_t x = across.start, y = down.start;
    const std::uint32_t w = std::max(across.length, 16u), h = std::max(down.length, 16u);
    // Unsigned subtraction would wrap if the corner lay past the edge, so that case gives 0.
    auto room = [](std::uint32_t size, std::uint32_t at) { return size > at ? size - at : 0u; };
    // The edge wins over the minimum of 16: a span of 5 at 1910 on a monitor 1920 wide is raised
    // to 16, then cut to 10.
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
    // The limits come last: a frame rate of 0 becomes 1, and a width below 320 is raised to it,
    // for GIF and video alike.
    return {std::clamp(fps, 1u, 60u), std::max(max_width, 320u), row.palette_size, is_gif};
}

}  // namespace kivo::app
