#include "library/preview/preview.hpp"

#include <algorithm>
#include <exception>

#include "core/image_codecs.hpp"
#include "guide/editable_copy.hpp"
#include "library/item_kind.hpp"
#include "resize/resize.hpp"

namespace kivo::library {

namespace fs = std::filesystem;

namespace {

// The first step's current picture, marks drawn in, without its marker.
Result<RgbaImage> guide_first_picture(const fs::path& page) {
    auto file = guide::first_picture_file(page);
    if (!file) return fail(std::move(file.error()));
    return decode_image_file(*file);
}

Result<RgbaImage> video_first_frame(const fs::path& path, const FirstFrameReader& first_frame) {
    if (!first_frame) return fail("could not decode the first frame");
    // A fault of the video code fails this one preview, not the loader.
    try {
        return first_frame(path);
    } catch (const std::exception&) {
        return fail("reading the video crashed");
    }
}

RgbaImage copy_area(const RgbaImage& source, const PreviewCrop& crop) {
    RgbaImage out;
    out.width = crop.width;
    out.height = crop.height;
    out.pixels.resize(std::size_t(crop.width) * crop.height * 4);
    for (std::uint32_t y = 0; y < crop.height; ++y)
        std::copy_n(source.at(crop.x, crop.y + y), std::size_t(crop.width) * 4, out.at(0, y));
    return out;
}

}  // namespace

PreviewCrop preview_crop(std::uint32_t width, std::uint32_t height) {
    const std::uint64_t w = std::max(width, 1u), h = std::max(height, 1u);
    PreviewCrop crop;
    std::uint64_t span = w;  // the crop's width before any clamping
    if (w * kPreviewHeight > h * kPreviewWidth) {
        span = h * kPreviewWidth / kPreviewHeight;
        crop.x = std::uint32_t(std::min<std::uint64_t>(width, (w - span) / 2));
        crop.width = std::uint32_t(std::min<std::uint64_t>(width - crop.x, span));
        crop.height = height;
    } else {
        crop.width = width;
        crop.height = std::uint32_t(std::min<std::uint64_t>(height, std::max<std::uint64_t>(1, w * kPreviewHeight / kPreviewWidth)));
    }
    crop.scaled = span > kPreviewWidth;
    return crop;
}

RgbaImage make_preview(const RgbaImage& source) {
    const PreviewCrop crop = preview_crop(source.width, source.height);
    RgbaImage out = crop.scaled ? resize::resize_area(source, {crop.x, crop.y, crop.width, crop.height},
                                                      kPreviewWidth, kPreviewHeight, resize::Filter::CatmullRom)
                                : copy_area(source, crop);
    for (std::size_t i = 0; i < out.pixels.size(); i += 4) {
        if (out.pixels[i + 3] == 0) std::fill_n(out.pixels.begin() + std::ptrdiff_t(i), 4, 0);
    }
    return out;
}

Result<RgbaImage> load_preview(const fs::path& path, const FirstFrameReader& first_frame) {
    const auto kind = item_kind_from_path(path);
    Result<RgbaImage> source = kind == ItemKind::Video   ? video_first_frame(path, first_frame)
                               : kind == ItemKind::Guide ? guide_first_picture(path)
                                                         : decode_image_file(path);
    if (!source) return fail(std::move(source.error()));
    return make_preview(*source);
}

}  // namespace kivo::library
