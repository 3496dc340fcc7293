#pragma once
// A page behind a region: fixed header and footer rows around a band that
// scrolls a set number of pixels per wheel notch, instantly or a little per
// grab (smooth scrolling). Sleeping takes no time.

#include <algorithm>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

#include "scroll/scroll_capture.hpp"

namespace kivo::scroll {

// Grey noise that differs from row to row; `flat` rows are one grey.
inline RgbaImage noise_page(std::uint32_t width, std::uint32_t height, std::uint32_t seed,
                            std::function<bool(std::uint32_t)> flat = {}) {
    RgbaImage page = RgbaImage::filled(width, height, 0xFF808080u);
    for (std::uint32_t y = 0; y < height; ++y) {
        if (flat && flat(y)) continue;
        for (std::uint32_t x = 0; x < width; ++x) {
            std::uint64_t h = (std::uint64_t(y) << 32 | (x / 2)) * 0x9E3779B97F4A7C15ull + seed;
            h ^= h >> 29;
            h *= 0xBF58476D1CE4E5B9ull;
            h ^= h >> 32;
            auto g = std::uint8_t(h);
            auto* p = page.at(x, y);
            p[0] = p[1] = p[2] = g;
        }
    }
    return page;
}

// A plain page of text: dark strokes on white, one line every `pitch` rows
// (22 at scale 1). Each line has a body, ascenders, and descenders on some
// of its letters, then blank rows; its length varies from line to line.
// Everything is drawn `scale` times as large.
inline constexpr std::uint32_t kPaper = 0xFFFFFFFFu;
inline RgbaImage text_page(std::uint32_t width, std::uint32_t lines, std::uint32_t scale = 1) {
    constexpr std::uint32_t kPitch = 22, kAdvance = 8;
    auto hash = [](std::uint64_t v) {
        v *= 0x9E3779B97F4A7C15ull;
        v ^= v >> 29;
        v *= 0xBF58476D1CE4E5B9ull;
        return v ^ (v >> 32);
    };
    // Rows within a line: ascenders 4-6, body 7-15, descenders 16-18.
    auto ink = [&](std::uint64_t letter, std::uint32_t row, std::uint32_t col) {
        if (col == 0 || col >= 7) return false;
        bool tall = letter % 5 == 0, deep = letter % 7 == 3;
        if (row >= 4 && row <= 6) return tall && col == 1;
        if (row >= 16 && row <= 18) return deep && col == 5;
        if (row < 7 || row > 15) return false;
        return hash(letter * 131 + row * 7 + col) % 3 == 0;
    };
    const std::uint32_t columns = width / scale;
    RgbaImage page = RgbaImage::filled(width, lines * kPitch * scale, kPaper);
    for (std::uint32_t line = 0; line < lines; ++line) {
        std::uint32_t length = columns / 8 + std::uint32_t(hash(line + 1000) % (columns * 3 / 4));
        for (std::uint32_t x = 0; x < length; ++x) {
            std::uint64_t at = x / kAdvance;
            // Every line starts with a tall letter, so its ink starts on one row.
            std::uint64_t letter = at == 0 ? 0 : hash(line * 4096 + at) % 40;
            if (letter >= 34) continue;  // a space
            for (std::uint32_t row = 0; row < kPitch; ++row) {
                if (!ink(letter, row, x % kAdvance)) continue;
                for (std::uint32_t dy = 0; dy < scale; ++dy)
                    for (std::uint32_t dx = 0; dx < scale; ++dx) {
                        auto* p = page.at(x * scale + dx, (line * kPitch + row) * scale + dy);
                        p[0] = p[1] = p[2] = 0x20;
                    }
            }
        }
    }
    return page;
}

inline RgbaImage stacked(const std::vector<const RgbaImage*>& parts) {
    RgbaImage out{parts.front()->width, 0, {}};
    for (const auto* p : parts) {
        out.height += p->height;
        out.pixels.insert(out.pixels.end(), p->pixels.begin(), p->pixels.end());
    }
    return out;
}

inline RgbaImage top_rows(const RgbaImage& picture, std::uint32_t rows) {
    RgbaImage out{picture.width, rows, {}};
    out.pixels.assign(picture.pixels.begin(), picture.pixels.begin() + std::ptrdiff_t(rows) * picture.width * 4);
    return out;
}

struct FakePage : ScrollDesktop {
    RgbaImage page, header, footer;  // all of one width
    std::function<std::uint32_t(int)> pixels_per_notch = [](int) { return 40u; };  // by wheel call
    std::uint32_t smooth_pixels = 0;  // 0: the page jumps at once
    bool has_monitor = true, has_input = true;
    std::optional<float> scale = 1.0f;
    int fail_grab = -1;  // the grab (0-based) that fails

    std::int64_t offset = 0, target = 0;
    std::vector<std::int32_t> wheels;
    std::vector<PixelRect> grabs;
    std::vector<std::pair<std::int32_t, std::int32_t>> pointer_moves;
    std::int64_t slept_ms = 0;

    struct Input : InputControl {
        FakePage& page;
        explicit Input(FakePage& p) : page(p) {}
        Result<void> move_pointer(std::int32_t x, std::int32_t y) override {
            page.pointer_moves.emplace_back(x, y);
            return {};
        }
        Result<void> wheel(std::int32_t delta) override {
            page.wheels.push_back(delta);
            std::int64_t notches = -delta / 120;
            page.target += notches * page.pixels_per_notch(int(page.wheels.size()) - 1);
            return {};
        }
    };

    std::optional<ScrollMonitor> monitor_at_origin(std::int32_t, std::int32_t) override {
        if (!has_monitor) return std::nullopt;
        return ScrollMonitor{scale, [this](const PixelRect& r) { return grab(r); }};
    }
    Result<std::unique_ptr<InputControl>> open_input() override {
        if (!has_input) return fail("XTest extension missing");
        return std::unique_ptr<InputControl>(std::make_unique<Input>(*this));
    }
    void sleep(std::chrono::milliseconds d) override { slept_ms += d.count(); }

    Result<RgbaImage> grab(const PixelRect& r) {
        if (int(grabs.size()) == fail_grab) return fail("grab failed");
        grabs.push_back(r);
        std::uint32_t band = r.height - header.height - footer.height;
        std::int64_t last = std::int64_t(page.height) - band;
        target = std::clamp<std::int64_t>(target, 0, last);
        if (smooth_pixels == 0) offset = target;
        else offset = offset < target ? std::min(target, offset + smooth_pixels) : target;
        RgbaImage view{r.width, r.height, {}};
        auto copy_row = [&](const RgbaImage& from, std::uint32_t row) {
            const auto* p = from.at(r.x, row);
            view.pixels.insert(view.pixels.end(), p, p + std::size_t(r.width) * 4);
        };
        for (std::uint32_t y = 0; y < header.height; ++y) copy_row(header, y);
        for (std::uint32_t y = 0; y < band; ++y) copy_row(page, std::uint32_t(offset) + y);
        for (std::uint32_t y = 0; y < footer.height; ++y) copy_row(footer, y);
        return view;
    }
};

}  // namespace kivo::scroll
