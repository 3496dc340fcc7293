#include "h264/fitted_picture.hpp"

#include <cmath>

namespace kivo::h264 {
namespace {

bool made_for(const resize::Resampler& r, std::uint32_t w, std::uint32_t h, resize::Size size) {
    return r.src_width == w && r.src_height == h && r.dst_width == size.width && r.dst_height == size.height;
}

void fit_resampler(resize::Resampler& r, std::uint32_t w, std::uint32_t h, resize::Size size, resize::Filter filter) {
    if (!made_for(r, w, h, size) || resize::plan_filter(r) == nullptr || *resize::plan_filter(r) != filter)
        r = resize::make_plane_resampler(w, h, size.width, size.height, filter);
}

void size_image(RgbaImage& out, resize::Size size) {
    out.width = size.width;
    out.height = size.height;
    out.pixels.resize(std::size_t(size.width) * size.height * 4);
}

}  // namespace

void FittedPicture::convert(const Yuv420Planes& planes, std::uint32_t width, std::uint32_t height, resize::Size size,
                            RgbaImage& out) {
    if (size == resize::Size{width, height}) {
        size_image(out, size);
        yuv420_to_rgba(planes, width, height, out.pixels);
        return;
    }
    if (shrink_planes(planes, width, height, size)) {
        size_image(out, size);
        const Yuv420Planes shrunk{y_.data(), cb_.data(), cr_.data(), std::ptrdiff_t(size.width),
                                  std::ptrdiff_t(chroma_size_.width)};
        yuv444_to_rgba(shrunk, size.width, size.height, out.pixels);
        return;
    }
    // No plan for these sizes: the whole picture, then the RGBA resize with its own fallbacks.
    RgbaImage whole;
    size_image(whole, {width, height});
    yuv420_to_rgba(planes, width, height, whole.pixels);
    out = resize::resize_frame(whole, size.width, size.height);
}

bool FittedPicture::shrink_planes(const Yuv420Planes& planes, std::uint32_t width, std::uint32_t height,
                                  resize::Size size) {
    const std::uint32_t cw = (width + 1) / 2, ch = (height + 1) / 2;
    // A chroma plane of an odd side covers one luma column or row more than
    // the picture: it is shrunk to as much more than the shown size, and the
    // conversion leaves the extra out, so that colours stay over their luma.
    chroma_size_ = {std::uint32_t(std::lround(double(size.width) * 2 * cw / width)),
                    std::uint32_t(std::lround(double(size.height) * 2 * ch / height))};
    // Chroma is filtered as the whole picture is, not as its own plane's
    // size change alone would call for: the colours then blur as much as
    // the luma does, and as they would if the picture were shrunk in RGBA.
    const resize::Filter filter = resize::choose_filter(width, height, size.width, size.height);
    fit_resampler(luma_, width, height, size, filter);
    fit_resampler(chroma_, cw, ch, chroma_size_, filter);
    y_.resize(std::size_t(size.width) * size.height);
    cb_.resize(std::size_t(chroma_size_.width) * chroma_size_.height);
    cr_.resize(cb_.size());
    return resize::resize_plane(luma_, {planes.y, planes.y_stride, width, height}, y_) &&
           resize::resize_plane(chroma_, {planes.cb, planes.c_stride, cw, ch}, cb_) &&
           resize::resize_plane(chroma_, {planes.cr, planes.c_stride, cw, ch}, cr_);
}

}  // namespace kivo::h264
