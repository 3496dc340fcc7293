#pragma once
// Pictures for the guide benchmarks: a desktop-like one drawn here (a coloured
// side panel and a white page with rows of "text"), and real screen pictures.

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <random>
#include <vector>

#include "core/image_codecs.hpp"

namespace kivo::bench {

inline RgbaImage desktop_picture(std::uint32_t width, std::uint32_t height) {
    RgbaImage p = RgbaImage::filled(width, height, 0xff2a2420u);
    std::mt19937 noise(1);
    for (std::uint32_t y = 0; y < height; ++y)
        for (std::uint32_t x = 0; x < width; ++x) {
            std::uint8_t* px = p.at(x, y);
            if (x > 300 && y > 60) {
                px[0] = px[1] = px[2] = 245;
                if ((y / 18) % 2 == 0 && (y % 18) < 11 && (x / 7) % 9 != 0 && (noise() & 3)) px[0] = px[1] = px[2] = 40;
            } else {
                px[0] = std::uint8_t(x / 8), px[1] = std::uint8_t(y / 5), px[2] = 120;
            }
        }
    return p;
}

// The `width` x `height` pixels of `picture` from (x, y), which must lie inside.
inline RgbaImage cut(const RgbaImage& picture, std::uint32_t x, std::uint32_t y, std::uint32_t width,
                     std::uint32_t height) {
    RgbaImage out = RgbaImage::filled(width, height);
    for (std::uint32_t row = 0; row < height; ++row)
        std::memcpy(out.at(0, row), picture.at(x, y + row), std::size_t(width) * 4);
    return out;
}

// Real screen pictures (bench/make_screens.sh) from the folder named by
// KIVO_BENCH_SCREENS, at least `width` x `height` each (smaller ones are left
// out). None without the folder.
inline std::vector<RgbaImage> screen_pictures(std::uint32_t width, std::uint32_t height) {
    std::vector<RgbaImage> out;
    const char* folder = std::getenv("KIVO_BENCH_SCREENS");
    if (!folder || !*folder || !std::filesystem::is_directory(folder)) return out;
    std::vector<std::filesystem::path> files;
    for (const auto& entry : std::filesystem::directory_iterator(folder))
        if (entry.path().extension() == ".png") files.push_back(entry.path());
    std::sort(files.begin(), files.end());
    for (const auto& file : files) {
        const auto picture = decode_image_file(file);
        if (picture && picture->width >= width && picture->height >= height) out.push_back(std::move(*picture));
    }
    return out;
}

}  // namespace kivo::bench
