/*
 * Keeps at most one picture in the making; width_ and height_ say what size worker_ was asked for.
 * Taking joins the worker only once it has finished, so it returns at once, while prepare may wait
 * for a picture of another size.
 */
#include "app/picture_reserve.hpp"

namespace kivo::app {

void PictureReserve::prepare(std::uint32_t width, std::uint32_t height) {
    if (worker_.joinable() && width == width_ && height == height_) return;
    if (worker_.joinable()) (void)worker_.join();  // a picture of another size is let go
    width_ = width;
    height_ = height;
    worker_ = spawn("picture reserve", [width, height] { return RgbaImage::filled(width, height); });
}

RgbaImage PictureReserve::take(std::uint32_t width, std::uint32_t height) {
    if (!worker_.joinable() || width != width_ || height != height_ || !worker_.finished()) return {};
    auto made = worker_.join();
    // A worker that failed gives an empty picture, like one not ready.
    return made ? std::move(*made) : RgbaImage{};
}

RgbaImage PictureReserve::take_within(std::uint32_t width, std::uint32_t height) {
    // Counted in 64 bits so that the products cannot wrap. With 3840 x 2160 reserved (8,294,400
    // pixels), 1920 x 1080 doubles to 4,147,200 and is refused, while 3000 x 1500 doubles to
    // 9,000,000 and is taken.
    const std::uint64_t wanted = std::uint64_t(width) * height, room = std::uint64_t(width_) * height_;
    if (wanted > room || wanted * 2 < room) return {};
    // Asked for by the reserve's own size, since take accepts no other.
    RgbaImage picture = take(width_, height_);
    if (picture.empty()) return picture;
    picture.width = width;
    picture.height = height;
    picture.pixels.resize(std::size_t(wanted) * 4);  // keeps its memory
    return picture;
}

}  // namespace kivo::app
