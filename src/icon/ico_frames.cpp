/*
 * Renders the icon afresh for each size instead of scaling one picture, and returns either the
 * full list or an error.
 */
#include "icon/ico_frames.hpp"

#include "icon/icon.hpp"

namespace kivo::icon {

Result<std::vector<IcoImage>> ico_frames() {
    std::vector<IcoImage> frames;
    for (std::uint32_t size : kIcoSizes) {
        auto png = encode_png(render_icon(size));
        if (!png) return fail(std::move(png.error()));
        frames.push_back({size, size, std::move(*png)});
    }
    return frames;
}

}  // namespace kivo::icon
