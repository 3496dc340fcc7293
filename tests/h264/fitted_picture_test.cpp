#include "h264/fitted_picture.hpp"

#include <algorithm>
#include <cstdlib>

#include <gtest/gtest.h>

#include "h264/yuv.hpp"

namespace kivo::h264 {
namespace {

using Bytes = std::vector<std::uint8_t>;

// A decoded picture's planes, rows a little longer than the picture as a
// codec leaves them.
struct Planes {
    std::uint32_t width = 0, height = 0;
    std::ptrdiff_t y_stride = 0, c_stride = 0;
    Bytes y, cb, cr;
    Yuv420Planes view() const { return {y.data(), cb.data(), cr.data(), y_stride, c_stride}; }
};

// The planes of a screen-like picture: a gradient, saturated boxes with hard
// edges, and one-pixel stripes of two colours. `shift` moves the boxes.
Planes scene(std::uint32_t w, std::uint32_t h, std::uint32_t shift = 0) {
    RgbaImage rgba = RgbaImage::filled(w, h);
    const std::uint8_t boxes[][3] = {{230, 20, 20}, {20, 200, 40}, {30, 40, 220}, {250, 250, 250}, {0, 0, 0}};
    for (std::uint32_t y = 0; y < h; ++y)
        for (std::uint32_t x = 0; x < w; ++x) {
            std::uint8_t* p = rgba.at(x, y);
            p[0] = std::uint8_t(x * 255 / w);
            p[1] = std::uint8_t(y * 255 / h);
            p[2] = 128;
            const std::uint32_t box = ((x + shift) / 40 + y / 30) % 7;
            if (box < 5) std::copy_n(boxes[box], 3, p);
            if (y % 50 < 6) std::copy_n(x % 2 ? boxes[0] : boxes[2], 3, p);
            p[3] = 255;
        }
    Bytes nv12(std::size_t(w) * h * 3 / 2);
    rgba_to_nv12(rgba.pixels, w, h, nv12);
    Planes planes{w, h, w + 32, w / 2 + 16, {}, {}, {}};
    planes.y.assign(std::size_t(planes.y_stride) * h, 0x55);
    planes.cb.assign(std::size_t(planes.c_stride) * h / 2, 0x55);
    planes.cr = planes.cb;
    for (std::uint32_t r = 0; r < h; ++r) std::copy_n(&nv12[r * w], w, &planes.y[r * planes.y_stride]);
    for (std::uint32_t r = 0; r < h / 2; ++r)
        for (std::uint32_t c = 0; c < w / 2; ++c) {
            planes.cb[r * planes.c_stride + c] = nv12[w * h + r * w + 2 * c];
            planes.cr[r * planes.c_stride + c] = nv12[w * h + r * w + 2 * c + 1];
        }
    return planes;
}

// The picture converted whole and then shrunk as an RGBA picture.
RgbaImage reference(const Planes& planes, std::uint32_t w, std::uint32_t h, resize::Size size) {
    RgbaImage whole = RgbaImage::filled(w, h);
    yuv420_to_rgba(planes.view(), w, h, whole.pixels);
    return resize::resize_frame(whole, size.width, size.height);
}

struct Difference {
    double mean = 0;
    double within_8 = 0;  // the share of channel values no more than 8 apart
};

Difference difference(const RgbaImage& a, const RgbaImage& b) {
    Difference d;
    double sum = 0, close = 0;
    for (std::size_t i = 0; i < a.pixels.size(); ++i) {
        const int e = std::abs(int(a.pixels[i]) - int(b.pixels[i]));
        sum += e;
        close += e <= 8 ? 1 : 0;
    }
    d.mean = sum / double(a.pixels.size());
    d.within_8 = close / double(a.pixels.size());
    return d;
}

// Shrinking the planes first shows the same picture as converting it whole
// and shrinking after, but at colour edges: there the shrunk chroma plane
// keeps them sharper than the whole conversion, whose chroma is each 2 x 2
// block's sample repeated. The scene is all hard colour edges, so about a
// tenth of its values differ by more than 8 levels, and the mean by a few.
// At its own size it is the plain conversion, byte for byte.
TEST(FittedPicture, ShowsWhatTheWholeConversionShrunkAfterShows) {
    struct Case {
        const char* what;
        std::uint32_t w, h;  // of the picture shown; the planes are a little larger when odd
        resize::Size size;
    };
    const Case cases[] = {
        {"a recording in the player's area", 640, 360, {248, 140}},
        {"shrunk a little: chroma grows", 640, 360, {560, 315}},
        {"shrunk a lot", 640, 360, {64, 36}},
        {"odd sides", 639, 359, {301, 169}},
        {"exactly half: chroma kept as it is", 640, 360, {320, 180}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const Planes planes = scene((c.w + 1) / 2 * 2, (c.h + 1) / 2 * 2);
        FittedPicture fitted;
        RgbaImage shown;
        fitted.convert(planes.view(), c.w, c.h, c.size, shown);
        ASSERT_EQ(shown.width, c.size.width);
        ASSERT_EQ(shown.height, c.size.height);
        const Difference d = difference(shown, reference(planes, c.w, c.h, c.size));
        EXPECT_LE(d.mean, 3.0);
        EXPECT_GE(d.within_8, 0.88);
    }
    const Planes planes = scene(64, 32);
    FittedPicture fitted;
    RgbaImage shown;
    fitted.convert(planes.view(), 64, 32, {64, 32}, shown);
    EXPECT_EQ(shown, reference(planes, 64, 32, {64, 32}));
}

// One converter and one output picture used for picture after picture, at
// sizes that change: each comes out as a fresh converter makes it, with
// nothing left of the one before.
TEST(FittedPicture, AReusedConverterShowsNothingOfItsLastPicture) {
    struct Step {
        std::uint32_t shift;
        resize::Size size;
    };
    const Step steps[] = {{0, {248, 140}}, {17, {248, 140}}, {5, {120, 68}},
                          {9, {400, 225}}, {3, {640, 360}},  {11, {248, 140}}};
    FittedPicture reused;
    RgbaImage out;
    for (const Step& step : steps) {
        SCOPED_TRACE(::testing::Message()
                     << "shift " << step.shift << ", " << step.size.width << " x " << step.size.height);
        const Planes planes = scene(640, 360, step.shift);
        reused.convert(planes.view(), 640, 360, step.size, out);
        FittedPicture fresh;
        RgbaImage expected;
        fresh.convert(planes.view(), 640, 360, step.size, expected);
        ASSERT_EQ(out, expected);
    }
}

}  // namespace
}  // namespace kivo::h264
