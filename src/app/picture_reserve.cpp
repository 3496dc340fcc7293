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
    return made ? std::move(*made) : RgbaImage{};
}

}  // namespace kivo::app
