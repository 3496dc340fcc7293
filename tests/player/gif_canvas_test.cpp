/*
 * Draws small frames onto a 20 × 20 canvas and checks, pixel by pixel, both the picture blit_frame
 * returns and what it leaves behind for the next frame. The blit tests share one path: grey_canvas
 * makes the background, rect and red_pixels make the frame, and the colour predicates sort the
 * result, so their colours must stay distinct. The remaining tests pin the numbers around the
 * canvas: how many checkpoints a screen size gets and how they thin out, the byte layout of a
 * one-frame stream, and the largest rectangle that may be decoded.
 */
#include "player/gif_canvas.hpp"

#include <gtest/gtest.h>

#include "player/gif_test_files.hpp"
#include "player/gif_video.hpp"

namespace kivo::player {
namespace {

// A 20 × 20 canvas of opaque grey, and a frame's rectangle of one opaque colour.
GifCanvas grey_canvas() {
    GifCanvas canvas = GifCanvas::create(20, 20);
    // The commas join both assignments into the loop's one statement, so alpha is set for every
    // pixel along with the colour.
    for (std::size_t i = 0; i < canvas.image.pixels.size(); i += 4)
        canvas.image.pixels[i] = canvas.image.pixels[i + 1] = canvas.image.pixels[i + 2] = 90, canvas.image.pixels[i + 3] = 255;
    return canvas;
}

// Sets only the rectangle and the disposal: the blit tests pass the pixels separately, and the
// stream test fills in the data itself.
GifFrame rect(std::uint16_t left, std::uint16_t top, std::uint16_t width, std::uint16_t height, std::uint8_t disposal = 1) {
    GifFrame f;
    f.left = left, f.top = top, f.width = width, f.height = height, f.disposal = disposal;
    return f;
}

// Green and blue stay at the zero the vector starts with. Widening to size_t first keeps the
// product out of int arithmetic.
std::vector<std::uint8_t> red_pixels(const GifFrame& f) {
    std::vector<std::uint8_t> p(std::size_t(f.width) * f.height * 4);
    for (std::size_t i = 0; i < p.size(); i += 4) p[i] = 250, p[i + 3] = 255;
    return p;
}

// Blue is not looked at; red 250 with green 0 already tells the frame from the grey and from
// cleared pixels.
bool is_red(const RgbaImage& img, std::uint32_t x, std::uint32_t y) {
    const std::uint8_t* p = img.at(x, y);
    return p[0] == 250 && p[1] == 0 && p[3] == 255;
}
bool is_grey(const RgbaImage& img, std::uint32_t x, std::uint32_t y) { return img.at(x, y)[0] == 90; }
// All four bytes must be zero, so opaque black does not count as cleared.
bool is_clear(const RgbaImage& img, std::uint32_t x, std::uint32_t y) {
    const std::uint8_t* p = img.at(x, y);
    return p[0] == 0 && p[1] == 0 && p[2] == 0 && p[3] == 0;
}

// What each disposal leaves on the canvas for the next frame, while the
// picture returned always shows the frame.
TEST(GifCanvasBlit, DisposalDecidesWhatTheNextFrameIsDrawnOn) {
    struct Case {
        std::uint8_t disposal;
        bool (*inside_after)(const RgbaImage&, std::uint32_t, std::uint32_t);
    };
    // Disposals 0 and 1 leave the frame in place, 2 clears its rectangle to transparent, and 3
    // puts back the grey that was there before.
    const Case cases[] = {{0, is_red}, {1, is_red}, {2, is_clear}, {3, is_grey}};
    for (const Case& c : cases) {
        SCOPED_TRACE(int(c.disposal));
        // The canvas must end up the same whether or not a picture is asked for. Each pass takes a
        // new canvas, because the blit changes it.
        for (bool want_picture : {true, false}) {
            GifCanvas canvas = grey_canvas();
            const GifFrame f = rect(10, 10, 5, 5, c.disposal);
            auto picture = canvas.blit_frame(f, red_pixels(f), want_picture);
            ASSERT_EQ(picture.has_value(), want_picture);
            for (std::uint32_t y = 0; y < 20; ++y)
                for (std::uint32_t x = 0; x < 20; ++x) {
                    const bool inside = x >= 10 && x < 15 && y >= 10 && y < 15;
                    if (picture) {
                        EXPECT_EQ(is_red(*picture, x, y), inside) << x << "," << y;
                    }
                    EXPECT_TRUE(inside ? c.inside_after(canvas.image, x, y) : is_grey(canvas.image, x, y)) << x << "," << y;
                }
        }
    }
}

TEST(GifCanvasBlit, TransparentPixelsKeepTheCanvas) {
    GifCanvas canvas = grey_canvas();
    const GifFrame f = rect(0, 0, 2, 1);
    // Both pixels carry the same red and differ only in alpha, so a blit that copied colour
    // without looking at alpha would turn the second one red.
    std::vector<std::uint8_t> pixels = {250, 0, 0, 255, 250, 0, 0, 0};
    canvas.blit_frame(f, pixels, false);
    EXPECT_TRUE(is_red(canvas.image, 0, 0));
    EXPECT_TRUE(is_grey(canvas.image, 1, 0));
}

// A frame reaching past the screen is cut at its edge; one wholly outside,
// or with too few pixels, draws nothing.
TEST(GifCanvasBlit, FramesAreClippedToTheScreen) {
    struct Case {
        GifFrame frame;
        std::size_t pixel_bytes;
        std::size_t red;
    };
    // The first frame covers columns 17 to 22 and rows 18 to 21, of which columns 17 to 19 and
    // rows 18 and 19 are on the canvas: 3 × 2 red pixels. Left 20 is the first column outside. The
    // last case is one byte short of its 64, and even its complete pixels must not be drawn.
    const Case cases[] = {
        {rect(17, 18, 6, 4), 6 * 4 * 4, 3 * 2},
        {rect(20, 0, 4, 4), 4 * 4 * 4, 0},
        {rect(0, 25, 4, 4), 4 * 4 * 4, 0},
        {rect(2, 2, 4, 4), 4 * 4 * 4 - 1, 0},
    };
    for (const Case& c : cases) {
        GifCanvas canvas = grey_canvas();
        auto pixels = red_pixels(c.frame);
        pixels.resize(c.pixel_bytes);
        auto picture = canvas.blit_frame(c.frame, pixels, true);
        ASSERT_TRUE(picture);
        std::size_t red = 0;
        for (std::uint32_t y = 0; y < 20; ++y)
            for (std::uint32_t x = 0; x < 20; ++x) {
                if (!is_red(*picture, x, y)) continue;
                ++red;
                EXPECT_TRUE(x >= c.frame.left && y >= c.frame.top) << x << "," << y;
            }
        EXPECT_EQ(red, c.red) << c.frame.left << "," << c.frame.top;
        // Disposal 1 keeps the frame, so canvas and picture must agree byte for byte.
        EXPECT_EQ(canvas.image.pixels, picture->pixels);
    }
}

TEST(GifCheckpoints, PlanFollowsTheScreenSize) {
    struct Case {
        std::uint16_t width, height;
        std::size_t max_checkpoints;
        std::uint64_t budget;
    };
    // The budget is 8 bytes per screen pixel: 640 × 480 × 8 = 2,457,600. The count falls as the
    // screen grows, from 64 to 8 to 2, and does not fall below 2 even at 8192 × 8192. A screen
    // with a zero side gets the budget of a single pixel.
    const Case cases[] = {
        {640, 480, 64, 2'457'600},
        {4096, 4096, 2, 8ull * 4096 * 4096},
        {8192, 8192, 2, 8ull * 8192 * 8192},
        {2048, 2048, 8, 8ull * 2048 * 2048},
        {0, 100, 64, 8},
    };
    for (const Case& c : cases) {
        const auto plan = checkpoint_plan(c.width, c.height);
        EXPECT_EQ(plan.max_checkpoints, c.max_checkpoints) << c.width << "x" << c.height;
        EXPECT_EQ(plan.budget, c.budget) << c.width << "x" << c.height;
    }
}

TEST(GifCheckpoints, ThinningKeepsEverySecondAndDoublesTheSpacing) {
    GifCheckpointPlan plan = checkpoint_plan(640, 480);
    std::vector<GifCheckpoint> checkpoints;
    for (std::size_t i = 0; i < 64; ++i) add_checkpoint(checkpoints, {i * 10, nullptr}, plan);
    EXPECT_EQ(checkpoints.size(), 64u);
    EXPECT_EQ(plan.budget, 2'457'600u);
    // The 65th checkpoint sets off the thinning. Frames 0, 10, … 630 were stored; 10, 30, … 630
    // remain, so frame 0 and the new 640 are both gone.
    add_checkpoint(checkpoints, {640, nullptr}, plan);
    ASSERT_EQ(checkpoints.size(), 32u);
    for (std::size_t i = 0; i < 32; ++i) EXPECT_EQ(checkpoints[i].frame, (2 * i + 1) * 10);
    EXPECT_EQ(plan.budget, 2 * 2'457'600u);
}

// The stream a stored frame is decoded from carries its tables padded to a
// power of two, and the data in sub-blocks of at most 255 bytes.
TEST(GifOneFrameStream, TablesArePaddedAndDataSplitIntoSubBlocks) {
    GifHeader header{{1, 2, 3, 4, 5, 6, 7, 8, 9}, 30, 20};
    GifFrame f = rect(1, 2, 3, 4);
    // The first data byte is the code size; the 599 after it must split into blocks of 255, 255
    // and 89.
    f.data.assign(600, 7);
    f.data[0] = 3;
    const auto s = one_frame_stream(header, f);
    ASSERT_GE(s.size(), 13u + 12);
    EXPECT_EQ(s[10], 0x81);  // a global table of 4 entries
    EXPECT_EQ(std::vector<std::uint8_t>(s.begin() + 13, s.begin() + 25),
              (std::vector<std::uint8_t>{1, 2, 3, 4, 5, 6, 7, 8, 9, 0, 0, 0}));
    // The header and table end at byte 25; an 8-byte graphic control extension and a 10-byte image
    // descriptor follow, which puts the code size at 43.
    const std::size_t code = 25 + 8 + 10;
    EXPECT_EQ(s[code], 3);
    EXPECT_EQ(s[code + 1], 255);
    EXPECT_EQ(s[code + 2 + 255], 255);
    EXPECT_EQ(s[code + 2 + 255 + 1 + 255], 89);
    // After the last block come the empty block that ends the data and the trailer.
    EXPECT_EQ(s.size(), code + 1 + 1 + 255 + 1 + 255 + 1 + 89 + 1 + 1);
    EXPECT_EQ(s.back(), 0x3B);
}

// A frame's decoded rectangle may take at most 50,000,000 bytes.
TEST(GifCanvasDecode, RectangleLimit) {
    // 5000 × 2500 pixels of 4 bytes are exactly 50,000,000, the largest size still accepted.
    // Colour index 2 is {10, 220, 60}, so the last pixel must end in blue 60 and alpha 255.
    const std::uint16_t kW = 5000;
    auto written = test::write_gif(kW, 2500, {test::solid(0, 0, kW, 2500, 2)});
    auto video = test::open_bytes(written.bytes);
    ASSERT_TRUE(video) << video.error().full();
    const GifFrame at_limit = *(*video)->list->frames.at(0).first;
    auto pixels = GifCanvas::decode_frame((*video)->header, at_limit);
    ASSERT_TRUE(pixels) << pixels.error().full();
    ASSERT_EQ(pixels->size(), 50'000'000u);
    EXPECT_EQ((*pixels)[49'999'999], 255);
    EXPECT_EQ((*pixels)[49'999'998], 60);

    // One more row adds 20,000 bytes. Only the height changes, so the refusal comes from the size
    // and not from different data.
    GifFrame over = at_limit;
    over.height = 2501;
    auto refused = GifCanvas::decode_frame((*video)->header, over);
    ASSERT_FALSE(refused);
    EXPECT_EQ(refused.error().full(), "a 5000×2501 GIF frame is too large");
}

}  // namespace
}  // namespace kivo::player
