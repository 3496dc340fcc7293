#include "recorder/gif_display.hpp"

#include <gtest/gtest.h>

namespace kivo::recorder {
namespace {

constexpr Rgb8 kWhite{255, 255, 255}, kGrey{128, 128, 128}, kBlack{0, 0, 0}, kRed{200, 0, 0};

// A 4 × 1 display and a frame over all of it, written as letters: W white,
// G grey, R red, . transparent.
GifDisplay display_of_letters(const char* shown) {
    GifDisplay d{4, 1, {}};
    for (const char* c = shown; *c; ++c) d.colours.push_back(*c == 'W' ? kWhite : *c == 'G' ? kGrey : kRed);
    return d;
}

GifFrame frame_of_letters(const char* pixels, bool local = true) {
    GifFrame f;
    f.width = 4;
    f.height = 1;
    f.palette = {kWhite, kGrey, kRed};
    f.local_palette = local;
    if (!local) f.palette.push_back(kBlack);  // the global table's free last entry
    for (const char* c = pixels; *c; ++c) {
        const int index = *c == 'W' ? 0 : *c == 'G' ? 1 : *c == 'R' ? 2 : 3;
        f.indices.push_back(std::uint8_t(index));
        if (*c == '.') f.transparent = 3;
    }
    if (f.transparent >= 0 && local) f.palette.push_back(kBlack);
    return f;
}

TEST(PaintChangesOnly, ChoosesAmongIndicesThatShowTheSame) {
    struct Case {
        const char* name;
        const char* shown;
        const char* frame;
        bool local;
        std::vector<std::uint8_t> indices;  // after cropping
        std::uint16_t left;
        int transparent;
    };
    const Case cases[] = {
        // A pixel that paints what is shown becomes transparent, and the frame shrinks to the rest.
        {"repainted pixel", "WGWW", "RGWW", true, {2}, 0, 3},
        // An unchanged pixel after one of the colour it shows takes that index: one run.
        {"run continues", "WWGW", "GG.G", true, {1, 1, 1, 1}, 0, 3},
        // No transparency needed: no entry is added to the table.
        {"every pixel new", "WWWW", "GRGR", true, {1, 2, 1, 2}, 0, -1},
        // The global table lends its last entry.
        {"global table", "WWRR", "GWRW", false, {1, 3, 3, 0}, 0, 3},
        {"cropped on the left", "WWWW", "..RR", true, {2, 2}, 2, 3},
    };
    for (const Case& c : cases) {
        GifDisplay display = display_of_letters(c.shown);
        GifFrame frame = frame_of_letters(c.frame, c.local);
        paint_changes_only(display, frame, 64);
        EXPECT_EQ(frame.indices, c.indices) << c.name;
        EXPECT_EQ(frame.left, c.left) << c.name;
        EXPECT_EQ(frame.width, c.indices.size()) << c.name;
        EXPECT_EQ(frame.transparent, c.transparent) << c.name;
        if (c.transparent >= 0) EXPECT_LT(std::size_t(c.transparent), frame.palette.size()) << c.name;
        else EXPECT_EQ(frame.palette.size(), 3u) << c.name;
        // What the viewer sees after it is what the frame asked for.
        GifDisplay want = display_of_letters(c.shown);
        const GifFrame asked = frame_of_letters(c.frame, c.local);
        for (std::size_t x = 0; x < 4; ++x)
            if (int(asked.indices[x]) != asked.transparent) want.colours[x] = asked.palette[asked.indices[x]];
        EXPECT_EQ(display.colours, want.colours) << c.name;
    }
}

TEST(PaintChangesOnly, AFrameThatPaintsNothingIsOneTransparentPixel) {
    GifDisplay display = display_of_letters("WGRW");
    display.colours.insert(display.colours.begin(), 3, kRed);  // the frame lies at 3 on a display 7 wide
    display.width = 7;
    GifFrame frame = frame_of_letters("WGRW");
    frame.left = 3;
    paint_changes_only(display, frame, 64);
    EXPECT_EQ(frame.left, 0);
    EXPECT_EQ(frame.top, 0);
    EXPECT_EQ(frame.width, 1);
    EXPECT_EQ(frame.height, 1);
    EXPECT_EQ(frame.transparent, 0);
    EXPECT_EQ(frame.indices, std::vector<std::uint8_t>{0});
    EXPECT_TRUE(frame.local_palette);
}

}  // namespace
}  // namespace kivo::recorder
