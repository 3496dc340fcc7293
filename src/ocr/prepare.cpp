#include "ocr/prepare.hpp"

namespace kivo::ocr {

namespace {

// Screen text is drawn for 96 pixels per inch; Tesseract does best with
// glyphs about twice that tall, so pictures up to this side are doubled.
constexpr std::uint32_t kDoubleUpTo = 2000;
constexpr int kScreenDpi = 96;

std::uint8_t grey_on_white(const std::uint8_t* p) {
    unsigned grey = (3u * p[0] + 6u * p[1] + p[2]) / 10u;
    unsigned a = p[3];
    return std::uint8_t((grey * a + 255u * (255u - a) + 127u) / 255u);
}

}  // namespace

GreyImage prepare_picture(const RgbaImage& picture) {
    GreyImage flat{picture.width, picture.height, {}, kScreenDpi};
    flat.pixels.resize(std::size_t(picture.width) * picture.height);
    std::uint64_t sum = 0;
    for (std::size_t i = 0; i < flat.pixels.size(); ++i) {
        flat.pixels[i] = grey_on_white(&picture.pixels[i * 4]);
        sum += flat.pixels[i];
    }
    if (!flat.pixels.empty() && sum / flat.pixels.size() < 128)
        for (auto& g : flat.pixels) g = std::uint8_t(255 - g);

    if (picture.width > kDoubleUpTo || picture.height > kDoubleUpTo || picture.empty()) return flat;
    GreyImage big{picture.width * 2, picture.height * 2, {}, kScreenDpi * 2};
    big.pixels.resize(std::size_t(big.width) * big.height);
    for (std::uint32_t y = 0; y < big.height; ++y) {
        const std::uint8_t* src = &flat.pixels[std::size_t(y / 2) * flat.width];
        std::uint8_t* dst = &big.pixels[std::size_t(y) * big.width];
        for (std::uint32_t x = 0; x < big.width; ++x) dst[x] = src[x / 2];
    }
    return big;
}

}  // namespace kivo::ocr
