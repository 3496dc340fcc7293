#include "core/image_codecs.hpp"

#include <tiffio.h>

#include <cstring>
#include <functional>
#include <random>

#include <gtest/gtest.h>

#include "core/byte_writer.hpp"
#include "core/image_fixtures.hpp"

namespace kivo {
namespace {

using testing::max_difference;
using testing::opaque;
using testing::pattern;
using testing::picture;

// ---- hand-made BMP files ----------------------------------------------------

// File header and a 40-byte (or V5, 124-byte) info header; masks and palette follow in `extra`.
std::vector<std::uint8_t> bmp(std::int32_t width, std::int32_t height, int bits, std::uint32_t compression,
                              const std::vector<std::uint8_t>& extra, const std::vector<std::uint8_t>& pixels,
                              std::uint32_t header_size = 40) {
    std::vector<std::uint8_t> b = {'B', 'M'};
    const std::uint32_t offset = 14 + header_size + static_cast<std::uint32_t>(extra.size());
    put32(b, offset + static_cast<std::uint32_t>(pixels.size()));
    put32(b, 0);
    put32(b, offset);
    put32(b, header_size);
    put32(b, static_cast<std::uint32_t>(width));
    put32(b, static_cast<std::uint32_t>(height));
    put16(b, 1);
    put16(b, static_cast<std::uint32_t>(bits));
    put32(b, compression);
    put32(b, static_cast<std::uint32_t>(pixels.size()));
    put32(b, 2835), put32(b, 2835), put32(b, 0), put32(b, 0);
    b.resize(14 + header_size, 0);
    b.insert(b.end(), extra.begin(), extra.end());
    b.insert(b.end(), pixels.begin(), pixels.end());
    return b;
}

TEST(Bmp, TwentyFourBitsBottomUpWithRowPadding) {
    // 3 x 2: rows of 9 bytes padded to 12, bottom row first, BGR order.
    auto file = bmp(3, 2, 24, 0, {},
                    {0, 0, 255, 0, 255, 0, 255, 0, 0, 0, 0, 0,  // bottom: red green blue
                     1, 2, 3, 4, 5, 6, 7, 8, 9, 0, 0, 0});
    auto image = decode_bmp(file);
    ASSERT_TRUE(image) << image.error().full();
    EXPECT_EQ(*image, picture(3, 2, {3, 2, 1, 255, 6, 5, 4, 255, 9, 8, 7, 255,  //
                                     255, 0, 0, 255, 0, 255, 0, 255, 0, 0, 255, 255}));
}

TEST(Bmp, ThirtyTwoBitsPlainKeepsAlphaOnlyWhenAnyIsSet) {
    std::vector<std::uint8_t> unused = {10, 20, 30, 0, 40, 50, 60, 0};
    EXPECT_EQ(decode_bmp(bmp(2, 1, 32, 0, {}, unused)).value(), picture(2, 1, {30, 20, 10, 255, 60, 50, 40, 255}));
    std::vector<std::uint8_t> used = {10, 20, 30, 0, 40, 50, 60, 128};
    EXPECT_EQ(decode_bmp(bmp(2, 1, 32, 0, {}, used)).value(), picture(2, 1, {30, 20, 10, 0, 60, 50, 40, 128}));
}

TEST(Bmp, BitFieldsTopDownWithAlphaMaskInV5Header) {
    // V5 header: masks at offset 40 of the header (R, G, B, A); height negative = top-down.
    std::vector<std::uint8_t> file = bmp(1, -2, 32, 3, {}, {0x11, 0x22, 0x33, 0x44, 0xAA, 0xBB, 0xCC, 0xDD}, 124);
    auto put = [&](std::size_t at, std::uint32_t v) {
        for (int i = 0; i < 4; ++i) file[14 + at + i] = static_cast<std::uint8_t>(v >> (8 * i));
    };
    // Pixel words 0x44332211 and 0xDDCCBBAA read as A=top byte, R=low byte.
    put(40, 0x000000FF), put(44, 0x0000FF00), put(48, 0x00FF0000), put(52, 0xFF000000);
    EXPECT_EQ(decode_bmp(file).value(), picture(1, 2, {0x11, 0x22, 0x33, 0x44, 0xAA, 0xBB, 0xCC, 0xDD}));
}

TEST(Bmp, SixteenBitsFiveSixFiveWithMasksAfterTheHeader) {
    std::vector<std::uint8_t> masks = {0x00, 0xF8, 0, 0, 0xE0, 0x07, 0, 0, 0x1F, 0, 0, 0};
    // 0xF800 red, 0x07E0 green, padded to 4 bytes.
    auto image = decode_bmp(bmp(2, 1, 16, 3, masks, {0x00, 0xF8, 0xE0, 0x07}));
    ASSERT_TRUE(image) << image.error().full();
    EXPECT_EQ(*image, picture(2, 1, {255, 0, 0, 255, 0, 255, 0, 255}));
}

TEST(Bmp, EightAndOneBitPalettes) {
    std::vector<std::uint8_t> palette = {0, 0, 255, 0, 255, 0, 0, 0};  // BGRX: red, blue
    auto eight = decode_bmp(bmp(3, 1, 8, 0, palette, {1, 0, 1, 0}));
    ASSERT_TRUE(eight) << eight.error().full();
    EXPECT_EQ(*eight, picture(3, 1, {0, 0, 255, 255, 255, 0, 0, 255, 0, 0, 255, 255}));
    auto one = decode_bmp(bmp(3, 1, 1, 0, palette, {0b10100000, 0, 0, 0}));
    ASSERT_TRUE(one) << one.error().full();
    EXPECT_EQ(*one, picture(3, 1, {0, 0, 255, 255, 255, 0, 0, 255, 0, 0, 255, 255}));
}

TEST(Bmp, RefusesWhatItCannotReadWithClearTexts) {
    auto good = bmp(3, 2, 24, 0, {}, std::vector<std::uint8_t>(24, 7));
    struct Case {
        std::vector<std::uint8_t> file;
        std::string error;
    };
    std::vector<std::uint8_t> cut(good.begin(), good.end() - 1);
    const Case cases[] = {
        {cut, "decoding the BMP picture: the data ends early"},
        {bmp(3, 2, 8, 1, {}, std::vector<std::uint8_t>(8)),
         "decoding the BMP picture: compressed BMP pictures (method 1) are not supported"},
        {bmp(3, 2, 2, 0, {}, std::vector<std::uint8_t>(8)),
         "decoding the BMP picture: 2 bits a pixel are not supported"},
        {bmp(0, 2, 24, 0, {}, {}), "decoding the BMP picture: the picture's size 0 x 2 is not valid"},
        {bmp(100000, -100000, 24, 0, {}, {}),
         "decoding the BMP picture: the picture is too large: 100000 x 100000 pixels would take more than "
         "512 MiB when decoded"},
        {{'B', 'M', 0, 0}, "decoding the BMP picture: not a BMP picture"},
    };
    for (const auto& c : cases) {
        auto result = decode_bmp(c.file);
        ASSERT_FALSE(result) << c.error;
        EXPECT_EQ(result.error().full(), c.error);
    }
}

// ---- every format through decode_image --------------------------------------

struct Fixture {
    const char* format;
    std::vector<std::uint8_t> bytes;
    RgbaImage expected;
    int tolerance;
};

std::vector<Fixture> fixtures() {
    RgbaImage image = pattern(19, 11);
    std::vector<std::uint8_t> indices(6 * 5);
    for (std::size_t i = 0; i < indices.size(); ++i) indices[i] = static_cast<std::uint8_t>(i % 4);
    RgbaImage gif_expected = RgbaImage::filled(9, 7);
    for (int y = 0; y < 5; ++y)
        for (int x = 0; x < 6; ++x) {
            int index = indices[static_cast<std::size_t>(y * 6 + x)];
            if (index == 3) continue;
            std::uint8_t* p = gif_expected.at(static_cast<std::uint32_t>(2 + x), static_cast<std::uint32_t>(1 + y));
            p[0] = testing::kGifPalette[index][0], p[1] = testing::kGifPalette[index][1];
            p[2] = testing::kGifPalette[index][2], p[3] = 255;
        }
    return {
        {"PNG", encode_png(image).value(), image, 0},
        {"JPEG", testing::jpeg_bytes(opaque(image), 100), opaque(image), 6},
        {"WebP", testing::webp_lossless_bytes(image), image, 0},
        {"TIFF", testing::tiff_bytes(image), image, 0},
        {"GIF", testing::gif_bytes({9, 7, 2, 1, 6, 5, true, indices}), gif_expected, 0},
        {"BMP", bmp(2, 1, 24, 0, {}, {1, 2, 3, 4, 5, 6, 0, 0}), picture(2, 1, {3, 2, 1, 255, 6, 5, 4, 255}), 0},
    };
}

TEST(DecodeImage, EachFormatIsRecognisedAndDecoded) {
    for (const auto& f : fixtures()) {
        auto image = decode_image(f.bytes);
        ASSERT_TRUE(image) << f.format << ": " << image.error().full();
        EXPECT_LE(max_difference(*image, f.expected), f.tolerance) << f.format;
    }
}

// Plain RGB and RGBA strips are read as stored; other layouts go through
// libtiff's premultiplied RGBA interface, which costs a step of colour at
// partial alpha.
TEST(DecodeTiff, EachRowLayoutGivesBackThePicture) {
    using testing::TiffRows;
    const RgbaImage image = pattern(13, 9);
    struct Case {
        const char* name;
        TiffRows rows;
        RgbaImage expected;
        int tolerance;
    };
    const Case cases[] = {
        {"straight alpha", TiffRows::StraightRgba, image, 0},
        {"associated alpha", TiffRows::PremultipliedRgba, image, 1},
        {"no alpha", TiffRows::Rgb, opaque(image), 0},
        {"bottom row first", TiffRows::StraightRgbaBottomUp, image, 1},
    };
    for (const Case& c : cases) {
        auto back = decode_tiff(testing::tiff_bytes(image, c.rows));
        ASSERT_TRUE(back) << c.name << ": " << back.error().full();
        EXPECT_LE(max_difference(*back, c.expected), c.tolerance) << c.name;
        if (c.tolerance == 0) {
            EXPECT_EQ(*back, c.expected) << c.name;  // the colour under clear pixels too
        }
    }
}

// Data that stops early or repeats itself is refused, not filled in with grey or decoded for ever.
TEST(DecodeJpeg, DamageAndEndlessScansAreRefused) {
    const RgbaImage image = opaque(pattern(24, 16));
    const auto whole = testing::jpeg_bytes(image, 90);
    ASSERT_TRUE(decode_jpeg(whole));

    // Cut in the middle of the data, with an end marker after it as a careless writer leaves.
    std::vector<std::uint8_t> cut(whole.begin(), whole.begin() + std::ptrdiff_t(whole.size() * 2 / 3));
    cut.insert(cut.end(), {0xFF, 0xD9});
    const auto cut_back = decode_jpeg(cut);
    ASSERT_FALSE(cut_back);
    EXPECT_EQ(cut_back.error().full(), "decoding the JPEG picture: Corrupt JPEG data: premature end of data segment");

    // Valid progressions: 127 scans are read, 631 are more than any real file needs.
    const auto fewer = decode_jpeg(testing::many_scan_jpeg_bytes(image, 1));
    ASSERT_TRUE(fewer) << fewer.error().full();
    EXPECT_EQ(fewer->width, 24u);
    const auto more = decode_jpeg(testing::many_scan_jpeg_bytes(image, 9));
    ASSERT_FALSE(more);
    EXPECT_EQ(more.error().full(), "decoding the JPEG picture: the picture has more than 500 scans");

    // One scan repeated thousands of times.
    auto repeated = testing::many_scan_jpeg_bytes(image, 1);
    std::size_t last_scan = 0;
    for (std::size_t i = 0; i + 1 < repeated.size(); ++i)
        if (repeated[i] == 0xFF && repeated[i + 1] == 0xDA) last_scan = i;
    const std::vector<std::uint8_t> scan(repeated.begin() + std::ptrdiff_t(last_scan), repeated.end() - 2);
    for (int i = 0; i < 5000; ++i) repeated.insert(repeated.end() - 2, scan.begin(), scan.end());
    EXPECT_FALSE(decode_jpeg(repeated));
}

std::vector<std::uint8_t> wide_samples(std::initializer_list<std::uint16_t> values) {
    std::vector<std::uint8_t> bytes(values.size() * 2);
    std::memcpy(bytes.data(), std::data(values), bytes.size());
    return bytes;
}

// Grey is not premultiplied by libtiff: its rows are read as stored.
TEST(DecodeTiff, GreyWithAlphaKeepsItsGreyAndItsAlpha) {
    using testing::TiffRecipe;
    const std::vector<std::uint16_t> straight = {EXTRASAMPLE_UNASSALPHA}, associated = {EXTRASAMPLE_ASSOCALPHA};
    struct Case {
        const char* name;
        TiffRecipe recipe;
        RgbaImage expected;
    };
    const Case cases[] = {
        {"8-bit straight", {2, 1, PHOTOMETRIC_MINISBLACK, 8, 2, straight, ORIENTATION_TOPLEFT, {100, 128, 7, 0}},
         picture(2, 1, {100, 100, 100, 128, 7, 7, 7, 0})},
        {"8-bit associated", {1, 1, PHOTOMETRIC_MINISBLACK, 8, 2, associated, ORIENTATION_TOPLEFT, {50, 128}},
         picture(1, 1, {100, 100, 100, 128})},
        {"16-bit straight",
         {2, 1, PHOTOMETRIC_MINISBLACK, 16, 2, straight, ORIENTATION_TOPLEFT,
          wide_samples({100 * 257, 128 * 257, 65535, 0})},
         picture(2, 1, {100, 100, 100, 128, 255, 255, 255, 0})},
        {"16-bit grey", {1, 1, PHOTOMETRIC_MINISBLACK, 16, 1, {}, ORIENTATION_TOPLEFT, wide_samples({200 * 257})},
         picture(1, 1, {200, 200, 200, 255})},
        {"16-bit RGB with alpha",
         {1, 1, PHOTOMETRIC_RGB, 16, 4, straight, ORIENTATION_TOPLEFT,
          wide_samples({10 * 257, 20 * 257, 30 * 257, 40 * 257})},
         picture(1, 1, {10, 20, 30, 40})},
    };
    for (const Case& c : cases) {
        auto back = decode_tiff(testing::tiff_bytes(c.recipe));
        ASSERT_TRUE(back) << c.name << ": " << back.error().full();
        EXPECT_EQ(*back, c.expected) << c.name;
    }
}

// All eight orientations turn the stored rows upright, through the rows as
// stored (RGB) and through libtiff's RGBA interface (white-is-zero grey).
TEST(DecodeTiff, EveryOrientationIsApplied) {
    // Stored 3 x 2: A B C / D E F, as grey levels.
    enum : std::uint8_t { A = 10, B = 20, C = 30, D = 40, E = 50, F = 60 };
    struct Case {
        std::uint16_t orientation;
        std::uint32_t width, height;
        std::vector<std::uint8_t> upright;
    };
    const Case cases[] = {
        {ORIENTATION_TOPLEFT, 3, 2, {A, B, C, D, E, F}},  {ORIENTATION_TOPRIGHT, 3, 2, {C, B, A, F, E, D}},
        {ORIENTATION_BOTRIGHT, 3, 2, {F, E, D, C, B, A}}, {ORIENTATION_BOTLEFT, 3, 2, {D, E, F, A, B, C}},
        {ORIENTATION_LEFTTOP, 2, 3, {A, D, B, E, C, F}},  {ORIENTATION_RIGHTTOP, 2, 3, {D, A, E, B, F, C}},
        {ORIENTATION_RIGHTBOT, 2, 3, {F, C, E, B, D, A}}, {ORIENTATION_LEFTBOT, 2, 3, {C, F, B, E, A, D}},
    };
    const std::vector<std::uint8_t> stored = {A, B, C, D, E, F};
    for (bool white_is_zero : {false, true}) {
        for (const Case& c : cases) {
            SCOPED_TRACE(::testing::Message() << "orientation " << c.orientation << (white_is_zero ? " grey" : " RGB"));
            testing::TiffRecipe recipe{3, 2, PHOTOMETRIC_RGB, 8, 3, {}, c.orientation, {}};
            for (std::uint8_t v : stored) recipe.rows.insert(recipe.rows.end(), {v, v, v});
            if (white_is_zero) {
                recipe.photometric = PHOTOMETRIC_MINISWHITE, recipe.samples = 1;
                recipe.rows.clear();
                for (std::uint8_t v : stored) recipe.rows.push_back(static_cast<std::uint8_t>(255 - v));
            }
            auto back = decode_tiff(testing::tiff_bytes(recipe));
            ASSERT_TRUE(back) << back.error().full();
            RgbaImage expected{c.width, c.height, {}};
            for (std::uint8_t v : c.upright) expected.pixels.insert(expected.pixels.end(), {v, v, v, 255});
            EXPECT_EQ(*back, expected);
        }
    }
}

TEST(DecodeImage, EachFormatChecksTheLimitFromItsDeclaredSize) {
    for (const auto& f : fixtures()) {
        const std::uint64_t exact = std::uint64_t(f.expected.width) * f.expected.height * 4;
        EXPECT_TRUE(decode_image(f.bytes, exact)) << f.format;
        auto refused = decode_image(f.bytes, exact - 1);
        ASSERT_FALSE(refused) << f.format;
        EXPECT_NE(refused.error().full().find("the picture is too large"), std::string::npos)
            << f.format << ": " << refused.error().full();
    }
}

TEST(DecodeImage, DamagedDataFailsInsteadOfGivingAPicture) {
    for (const auto& f : fixtures()) {
        std::vector<std::uint8_t> cut(f.bytes.begin(), f.bytes.begin() + static_cast<std::ptrdiff_t>(f.bytes.size() / 2));
        auto result = decode_image(cut);
        EXPECT_FALSE(result) << f.format;
    }
}

// Flipped bytes, cut files and grown sizes must give an error or a consistent
// picture, never a read outside the input (the sanitizers watch this).
TEST(DecodeImage, MutatedFilesGiveAnErrorOrAConsistentPicture) {
    std::mt19937 random(12345);
    for (const auto& f : fixtures()) {
        for (int round = 0; round < 300; ++round) {
            std::vector<std::uint8_t> bytes = f.bytes;
            const int flips = 1 + static_cast<int>(random() % 4);
            for (int i = 0; i < flips; ++i) {
                // Most flips land in the first 64 bytes, where the headers are.
                std::size_t at = random() % 2 ? random() % std::min<std::size_t>(64, bytes.size())
                                              : random() % bytes.size();
                bytes[at] = static_cast<std::uint8_t>(random());
            }
            if (round % 5 == 0) bytes.resize(random() % bytes.size());
            auto image = decode_image(bytes, 1 << 20);
            if (!image) continue;
            EXPECT_EQ(image->pixels.size(), std::size_t(image->width) * image->height * 4) << f.format;
            EXPECT_LE(image->pixels.size(), 1u << 20) << f.format;
        }
    }
}

TEST(DecodeImage, UnknownBytesAreNamedAsSuch) {
    const std::vector<std::uint8_t> text = {'h', 'e', 'l', 'l', 'o'};
    EXPECT_EQ(decode_image(text).error().full(),
              "not a picture in a known format (PNG, JPEG, WebP, TIFF, GIF or BMP)");
    EXPECT_FALSE(decode_image({}));
}

TEST(DecodeImage, GifWithFrameOutsideTheScreenWidensTheCanvas) {
    std::vector<std::uint8_t> indices(4, 0);
    auto image = decode_gif(testing::gif_bytes({2, 2, 1, 1, 2, 2, false, indices}));
    ASSERT_TRUE(image) << image.error().full();
    EXPECT_EQ(image->width, 3u);
    EXPECT_EQ(image->height, 3u);
    EXPECT_EQ(image->at(0, 0)[3], 0);
    EXPECT_EQ(image->at(2, 2)[0], 255);
}

}  // namespace
}  // namespace kivo
