#pragma once
// A desktop-like recording for the GIF benchmark: a 1920 × 1080 screen (a real
// screen picture from KIVO_BENCH_SCREENS when one is there, see
// bench/make_screens.sh, else a drawn one), on which a pointer moves all the
// time, a window is dragged, a line is typed and a page scrolls. Each frame is
// scaled to the recording's width the way the capture thread scales it.

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "core/image_codecs.hpp"
#include "resize/resize.hpp"
#include "scrolling_page.hpp"

namespace kivo::recorder {

inline constexpr std::uint32_t kScreenWidth = 1920, kScreenHeight = 1080;

// The first picture of at least 1920 × 1080 in KIVO_BENCH_SCREENS, cut to that
// size; else a wallpaper with a page of text over it.
inline RgbaImage desktop_screen() {
    if (const char* folder = std::getenv("KIVO_BENCH_SCREENS"); folder && std::filesystem::is_directory(folder)) {
        std::vector<std::filesystem::path> files;
        for (const auto& entry : std::filesystem::directory_iterator(folder))
            if (entry.path().extension() == ".png") files.push_back(entry.path());
        std::sort(files.begin(), files.end());
        for (const auto& file : files) {
            auto picture = decode_image_file(file);
            if (!picture || picture->width < kScreenWidth || picture->height < kScreenHeight) continue;
            RgbaImage screen = RgbaImage::filled(kScreenWidth, kScreenHeight);
            for (std::uint32_t y = 0; y < kScreenHeight; ++y)
                std::memcpy(screen.at(0, y), picture->at(0, y), std::size_t(kScreenWidth) * 4);
            return screen;
        }
    }
    RgbaImage screen = RgbaImage::filled(kScreenWidth, kScreenHeight);
    for (std::uint32_t y = 0; y < kScreenHeight; ++y)
        for (std::uint32_t x = 0; x < kScreenWidth; ++x) {
            std::uint8_t* p = screen.at(x, y);
            p[0] = std::uint8_t(20 + x / 16), p[1] = std::uint8_t(40 + y / 9), p[2] = 150, p[3] = 255;
        }
    const RgbaImage page = scrolling_text_page(1100, 900);
    for (std::uint32_t y = 0; y < page.height; ++y)
        std::memcpy(screen.at(100, 60 + y), page.at(0, y), std::size_t(page.width) * 4);
    return screen;
}

namespace desktop_detail {

inline void paste(RgbaImage& onto, const RgbaImage& from, std::uint32_t fx, std::uint32_t fy, std::uint32_t w,
                  std::uint32_t h, std::uint32_t x, std::uint32_t y) {
    for (std::uint32_t row = 0; row < h && y + row < onto.height; ++row)
        std::memcpy(onto.at(x, y + row), from.at(fx, fy + row), std::size_t(std::min(w, onto.width - x)) * 4);
}

inline void fill(RgbaImage& onto, std::uint32_t x, std::uint32_t y, std::uint32_t w, std::uint32_t h,
                 std::uint32_t rgba) {
    for (std::uint32_t row = y; row < y + h; ++row)
        for (std::uint32_t col = x; col < x + w; ++col) std::memcpy(onto.at(col, row), &rgba, 4);
}

// An arrow pointer 12 × 19 with a white rim, its tip at (x, y).
inline void pointer(RgbaImage& onto, std::uint32_t x, std::uint32_t y) {
    for (std::uint32_t row = 0; row < 19; ++row)
        for (std::uint32_t col = 0; col <= std::min(row, 11u); ++col) {
            if (row > 15 && col > 19 - row) continue;
            std::uint8_t* p = onto.at(x + col, y + row);
            const bool rim = col == 0 || col == std::min(row, 11u) || row == 18;
            p[0] = p[1] = p[2] = rim ? 255 : 0;
        }
}

}  // namespace desktop_detail

// Frame `i` of the session at full screen size.
inline RgbaImage desktop_frame(const RgbaImage& screen, const RgbaImage& typed_page, std::uint32_t i) {
    using namespace desktop_detail;
    RgbaImage frame = screen;
    // A window (a piece of the screen itself with a title bar) dragged from frame 30 to 60.
    const std::uint32_t drag = std::clamp<std::uint32_t>(i, 30, 60) - 30;
    const std::uint32_t wx = 1000 - drag * 14, wy = 560 - drag * 6;
    fill(frame, wx, wy, 640, 28, 0xFF5A4A3Au);
    paste(frame, screen, 0, 100, 640, 372, wx, wy + 28);
    // A line typed one letter a frame from frame 60 on, in a box of its own.
    static const std::string kTyped = "Recording the steps of the release: build, test, tag and upload the notes.";
    fill(frame, 300, 930, 1200, 40, 0xFFFFFFFFu);
    if (i > 60) {
        editor::render::Pixmap box = editor::render::Pixmap::from_straight(RgbaImage::filled(1190, 30, 0xFFFFFFFFu));
        editor::render::rasterize_text(box, 4, 4, std::string_view(kTyped).substr(0, std::min<std::size_t>(i - 60, kTyped.size())),
                                       18, editor::render::pack_rgba(20, 20, 30, 255));
        paste(frame, box.to_straight(), 0, 0, 1190, 30, 305, 935);
    }
    // A page scrolled 8 pixels a frame from frame 100 on.
    const std::uint32_t scroll = (std::max<std::uint32_t>(i, 100) - 100) * 8;
    paste(frame, typed_page, 0, scroll, 820, 600, 1050, 260);
    // The pointer moves every frame.
    const double t = double(i) / 20;
    pointer(frame, std::uint32_t(900 + 700 * std::sin(t)), std::uint32_t(500 + 380 * std::sin(1.7 * t)));
    return frame;
}

// `count` frames of the session scaled to `width` (height in proportion, even).
inline std::vector<RgbaImage> desktop_session(std::uint32_t width, std::uint32_t count) {
    const RgbaImage screen = desktop_screen();
    const RgbaImage page = scrolling_text_page(820, 600 + count * 8);
    const std::uint32_t height = std::uint32_t(std::lround(double(kScreenHeight) * width / kScreenWidth)) & ~1u;
    resize::Resampler resampler = resize::make_resampler(kScreenWidth, kScreenHeight, width, height);
    std::vector<RgbaImage> frames;
    for (std::uint32_t i = 0; i < count; ++i) frames.push_back(resize::resize_rgba(resampler, desktop_frame(screen, page, i)));
    return frames;
}

}  // namespace kivo::recorder
