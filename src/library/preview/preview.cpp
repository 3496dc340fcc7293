#include "library/preview/preview.hpp"

#include <algorithm>
#include <exception>
#include <optional>

#include "core/image_codecs.hpp"
#include "core/png_rows.hpp"
#include "guide/editable_copy.hpp"
#include "library/item_kind.hpp"
#include "resize/resize.hpp"

namespace kivo::library {

namespace fs = std::filesystem;

namespace {

Result<RgbaImage> video_first_frame(const fs::path& path, const FirstFrameReader& first_frame) {
    if (!first_frame) return fail("could not decode the first frame");
    // A fault of the video code fails this one preview, not the loader.
    try {
        return first_frame(path);
    } catch (const std::exception&) {
        return fail("reading the video crashed");
    }
}

// A preview made from its source's rows, handed top to bottom: only the
// crop's rows are used, those to scale filtered as they come, so that the
// source is never held whole (a 4K capture just saved is read to make a
// preview while the editor still holds it).
class PreviewRows {
public:
    PreviewRows(std::uint32_t width, std::uint32_t height) : crop_(preview_crop(width, height)) {
        if (crop_.scaled)
            scale_.emplace(resize::Area{crop_.x, crop_.y, crop_.width, crop_.height}, kPreviewWidth, kPreviewHeight,
                           resize::Filter::CatmullRom);
        else
            out_ = RgbaImage{crop_.width, crop_.height,
                             std::vector<std::uint8_t>(std::size_t(crop_.width) * crop_.height * 4)};
    }

    // Row `y` of the source; whether later rows are still needed.
    bool add_row(std::uint32_t y, const std::uint8_t* row) {
        if (scale_) {
            scale_->add_row(y, row);
            return scale_->wants_rows();
        }
        if (y >= crop_.y && y - crop_.y < crop_.height)
            std::copy_n(row + std::size_t(crop_.x) * 4, std::size_t(crop_.width) * 4, out_.at(0, y - crop_.y));
        return y + 1 < crop_.y + crop_.height;
    }

    // Straight alpha (the toolkit blends that way), with fully transparent
    // pixels all zero so that filtering the texture never bleeds their colour.
    RgbaImage take() {
        RgbaImage out = scale_ ? scale_->take() : std::move(out_);
        for (std::size_t i = 0; i < out.pixels.size(); i += 4)
            if (out.pixels[i + 3] == 0) std::fill_n(out.pixels.begin() + std::ptrdiff_t(i), 4, 0);
        return out;
    }

private:
    PreviewCrop crop_;
    std::optional<resize::RowByRowResize> scale_;  // none when the crop is kept as it is
    RgbaImage out_;                                // the crop kept as it is
};

// The preview of a picture file, its rows read one at a time where its format allows.
Result<RgbaImage> file_preview(const fs::path& path) {
    std::optional<PreviewRows> rows;
    auto read = read_image_file_rows(
        path, [&](PictureSize size) { rows.emplace(size.width, size.height); },
        [&](std::uint32_t y, const std::uint8_t* rgba) { return rows->add_row(y, rgba); });
    if (!read) return fail(std::move(read.error()));
    return rows->take();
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
    PreviewRows rows(source.width, source.height);
    sink_rows(source, [&](std::uint32_t y, const std::uint8_t* rgba) { return rows.add_row(y, rgba); });
    return rows.take();
}

Result<RgbaImage> load_preview(const fs::path& path, const FirstFrameReader& first_frame) {
    const auto kind = item_kind_from_path(path);
    if (kind == ItemKind::Video) {
        auto frame = video_first_frame(path, first_frame);
        if (!frame) return fail(std::move(frame.error()));
        return make_preview(*frame);
    }
    if (kind == ItemKind::Guide) {
        // The first step's current picture, marks drawn in, without its marker.
        auto file = guide::first_picture_file(path);
        if (!file) return fail(std::move(file.error()));
        return file_preview(*file);
    }
    return file_preview(path);
}

}  // namespace kivo::library
