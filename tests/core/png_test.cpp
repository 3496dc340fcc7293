/*
 * Encodes pictures as PNG and decodes them again, and feeds the decoder files built from raw
 * samples for the other colour types and depths. The whole-picture functions serve as the
 * reference for the row-wise ones: read_png_rows() must give the rows and error texts of
 * decode_png(), and encoding with a row conversion must give the bytes of the picture converted
 * beforehand. Refusals are provoked with false sizes, files cut in half, a changed checksum and
 * limits one byte too low.
 */
#include "core/image.hpp"

#include <png.h>

#include <gtest/gtest.h>

#include "core/image_fixtures.hpp"
#include "core/png_rows.hpp"
#include "test_support/png_header.hpp"

namespace kivo {
namespace {

using testing::picture;

using test_support::with_declared_size;

TEST(Png, RoundTripKeepsEveryPixelAtEveryLevel) {
    RgbaImage image = testing::pattern(37, 23);
    for (int level : {0, 1, 6, 9}) {
        auto png = encode_png(image, level);
        ASSERT_TRUE(png) << png.error().full();
        auto back = decode_png(*png);
        ASSERT_TRUE(back) << back.error().full();
        EXPECT_EQ(*back, image) << "level " << level;
    }
}

TEST(Png, OpaquePicturesAreWrittenAsRgbAndLargeOnesInSeveralChunks) {
    // Noise does not compress: well over one 1 MiB data chunk.
    RgbaImage noise = RgbaImage::filled(800, 600, 0xff000000);
    std::uint32_t state = 12345;
    // Skips every fourth byte, so alpha keeps the 255 of the fill. As RGB the picture holds 800 *
    // 600 * 3 = 1,440,000 bytes, more than the 1,048,576 of one chunk.
    for (std::size_t i = 0; i < noise.pixels.size(); ++i)
        if (i % 4 != 3) noise.pixels[i] = std::uint8_t((state = state * 1103515245 + 12345) >> 16);
    // Opaque has to come first: the other pass changes the shared picture and nothing changes it
    // back.
    for (bool opaque : {true, false}) {
        // One pixel in the last place decides the colour type, so a search for transparency that
        // ended early would write RGB and lose this alpha.
        if (!opaque) noise.at(799, 599)[3] = 7;
        for (int level : {1, 6}) {
            auto png = encode_png(noise, level);
            ASSERT_TRUE(png);
            // Offset 25 is the colour type in the header: 8 bytes of signature, 4 of length, 4 of
            // chunk name, 8 of width and height, 1 of bit depth. 2 means RGB and 6 means RGB with
            // alpha.
            EXPECT_EQ((*png)[25], opaque ? 2 : 6) << "colour type";
            auto back = decode_png(*png);
            ASSERT_TRUE(back) << back.error().full();
            EXPECT_EQ(*back, noise);
        }
    }
}

// Rows converted as they are encoded give the bytes of the converted picture
// encoded, opaque (written as RGB) or not, with every filter choice, and each
// row is converted once, in order.
TEST(Png, RowsConvertedWhileEncodedGiveTheConvertedPicturesBytes) {
    // The count is in pixels, hence n * 4 bytes. Alpha passes through unchanged, so the converted
    // picture is opaque exactly when the source is.
    const auto invert = [](const std::uint8_t* in, std::uint8_t* out, std::uint32_t n) {
        for (std::uint32_t i = 0; i < n * 4; ++i) out[i] = i % 4 == 3 ? in[i] : std::uint8_t(255 - in[i]);
    };
    RgbaImage transparent = testing::pattern(37, 23);
    // Makes sure of at least one pixel that isn't opaque, whatever the pattern holds.
    transparent.at(5, 7)[3] = 0;
    const RgbaImage opaque = RgbaImage::filled(29, 31, 0xff102030);
    for (const RgbaImage* image : {static_cast<const RgbaImage*>(&transparent), &opaque}) {
        RgbaImage converted = *image;
        for (std::uint32_t y = 0; y < image->height; ++y) invert(image->at(0, y), converted.at(0, y), image->width);
        for (int level : {1, 6}) {
            SCOPED_TRACE(::testing::Message() << (image == &opaque ? "opaque" : "transparent") << ", level " << level);
            std::vector<const std::uint8_t*> rows;
            const RowConversion convert = [&](const std::uint8_t* in, std::uint8_t* out, std::uint32_t n) {
                rows.push_back(in);
                invert(in, out, n);
            };
            auto png = encode_png(*image, convert, level);
            ASSERT_TRUE(png) << png.error().full();
            EXPECT_EQ(*png, *encode_png(converted, level));
            ASSERT_EQ(rows.size(), image->height);
            // Compares addresses, not contents: the conversion must be handed the picture's own
            // rows, from the top down. With the count checked above, no row can be skipped or
            // repeated.
            for (std::uint32_t y = 0; y < image->height; ++y) EXPECT_EQ(rows[y], image->at(0, y));
        }
    }
}

TEST(Png, EveryColourTypeAndDepthBecomesStraightRgba) {
    struct Case {
        const char* name;
        testing::PngRecipe layout;
        RgbaImage expected;
    };
    // Samples of 16 bits keep their high byte: 0xFF00 becomes 255, where scaling would round to
    // 254. One-bit grey is stretched to 0 and 255, so 0b10100000 reads as white, black, white with
    // five bits of padding. In the palette case the samples 1 and 0 are indices, and the alpha
    // list covers only entry 0; entries beyond it are opaque.
    const Case cases[] = {
        {"gray 8", {2, 1, PNG_COLOR_TYPE_GRAY, 8, false, {0, 200}}, picture(2, 1, {0, 0, 0, 255, 200, 200, 200, 255})},
        {"gray 16", {1, 1, PNG_COLOR_TYPE_GRAY, 16, false, {0x80, 0x00}}, picture(1, 1, {128, 128, 128, 255})},
        {"gray 1", {3, 1, PNG_COLOR_TYPE_GRAY, 1, false, {0b10100000}},
         picture(3, 1, {255, 255, 255, 255, 0, 0, 0, 255, 255, 255, 255, 255})},
        {"gray alpha", {1, 1, PNG_COLOR_TYPE_GRAY_ALPHA, 8, false, {50, 100}}, picture(1, 1, {50, 50, 50, 100})},
        {"rgb 8", {1, 1, PNG_COLOR_TYPE_RGB, 8, false, {1, 2, 3}}, picture(1, 1, {1, 2, 3, 255})},
        {"rgba 16", {1, 1, PNG_COLOR_TYPE_RGB_ALPHA, 16, false, {0xFF, 0, 0x7F, 0, 0, 0, 0x40, 0}},
         picture(1, 1, {255, 127, 0, 64})},
        {"palette with alpha",
         {2, 1, PNG_COLOR_TYPE_PALETTE, 8, false, {1, 0}, {10, 20, 30, 40, 50, 60}, {0}},
         picture(2, 1, {40, 50, 60, 255, 10, 20, 30, 0})},
        {"interlaced rgba",
         {3, 3, PNG_COLOR_TYPE_RGB_ALPHA, 8, true,
          {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16, 17, 18, 19, 20, 21, 22, 23, 24, 25, 26, 27,
           28, 29, 30, 31, 32, 33, 34, 35, 36}},
         picture(3, 3, {1,  2,  3,  4,  5,  6,  7,  8,  9,  10, 11, 12, 13, 14, 15, 16, 17, 18,
                        19, 20, 21, 22, 23, 24, 25, 26, 27, 28, 29, 30, 31, 32, 33, 34, 35, 36})},
    };
    for (const auto& c : cases) {
        auto image = decode_png(testing::png_bytes(c.layout));
        ASSERT_TRUE(image) << c.name << ": " << image.error().full();
        EXPECT_EQ(*image, c.expected) << c.name;
    }
}

// The rows a PNG is read in one at a time, put together.
struct ReadRows {
    Result<void> read;
    RgbaImage image;
    std::uint32_t rows = 0;  // handed to the sink
    // Tells a refusal before the size was announced from a failure among the rows.
    bool started = false;
};

// The sink asks to stop once it has taken the wanted number of rows: with 3, the third call raises
// the count to 3 and returns false. The default is far above any height used here, so reading runs
// to the end.
ReadRows read_rows(std::span<const std::uint8_t> png, std::uint32_t wanted = UINT32_MAX,
                   std::uint64_t max_bytes = kMaxDecodedBytes) {
    ReadRows out;
    out.read = read_png_rows(
        png,
        [&](PictureSize size) {
            // The picture gets its size here, so this call has to come before the first row is
            // copied into it.
            out.started = true;
            out.image = RgbaImage::filled(size.width, size.height);
        },
        [&](std::uint32_t y, const std::uint8_t* rgba) {
            EXPECT_EQ(y, out.rows) << "rows come in order";
            std::copy_n(rgba, std::size_t(out.image.width) * 4, out.image.at(0, y));
            return ++out.rows < wanted;
        },
        max_bytes);
    return out;
}

// Row by row, a PNG of any colour type and depth, interlaced or not, reads
// as decode_png() reads it whole.
TEST(Png, ReadRowByRowEveryPictureGivesTheDecodedRows) {
    // 9 x 7 is large enough to put pixels in all seven interlacing passes; in a 3 x 3 picture the
    // second and third are empty. The 252 bytes all differ, as multiples of 7 don't repeat within
    // 256 steps.
    std::vector<std::uint8_t> interlaced_rows(9 * 7 * 4);
    for (std::size_t i = 0; i < interlaced_rows.size(); ++i) interlaced_rows[i] = std::uint8_t(i * 7);
    const std::pair<const char*, std::vector<std::uint8_t>> cases[] = {
        {"ours, with alpha", encode_png(testing::pattern(37, 23)).value()},
        {"ours, opaque", encode_png(testing::opaque(testing::pattern(37, 23))).value()},
        {"gray 8", testing::png_bytes({2, 2, PNG_COLOR_TYPE_GRAY, 8, false, {0, 200, 7, 9}})},
        {"rgba 16", testing::png_bytes({1, 1, PNG_COLOR_TYPE_RGB_ALPHA, 16, false, {0xFF, 0, 0x7F, 0, 0, 0, 0x40, 0}})},
        {"palette with alpha",
         testing::png_bytes({2, 1, PNG_COLOR_TYPE_PALETTE, 8, false, {1, 0}, {10, 20, 30, 40, 50, 60}, {0}})},
        {"interlaced rgba", testing::png_bytes({9, 7, PNG_COLOR_TYPE_RGB_ALPHA, 8, true, interlaced_rows})},
    };
    for (const auto& [name, png] : cases) {
        SCOPED_TRACE(name);
        const auto whole = decode_png(png);
        ASSERT_TRUE(whole);
        const ReadRows rows = read_rows(png);
        ASSERT_TRUE(rows.read) << rows.read.error().full();
        EXPECT_EQ(rows.rows, whole->height);
        EXPECT_EQ(rows.image, *whole);
    }
}

// The sink may stop the reading; a picture over the limit is refused before
// the sink is told anything; a file cut short fails after its whole rows.
TEST(Png, ReadRowByRowStopsWhenToldAndFailsAsTheWholeDecodeFails) {
    const auto png = encode_png(testing::pattern(64, 64), 6).value();
    // Stopping early is the sink's right and counts as success, not as an error.
    const ReadRows three = read_rows(png, 3);
    EXPECT_TRUE(three.read);
    EXPECT_EQ(three.rows, 3u);

    // 64 * 64 * 4 = 16384 bytes are needed, and the limit is one less.
    const ReadRows over = read_rows(png, UINT32_MAX, 64 * 64 * 4 - 1);
    EXPECT_FALSE(over.read);
    EXPECT_FALSE(over.started);

    const std::vector<std::uint8_t> cut(png.begin(), png.begin() + std::ptrdiff_t(png.size() / 2));
    const ReadRows part = read_rows(cut);
    ASSERT_FALSE(part.read);
    // Same words as the whole decode, so callers can change from one function to the other without
    // new messages.
    EXPECT_EQ(part.read.error().full(), decode_png(cut).error().full());
    EXPECT_LT(part.rows, 64u);

    EXPECT_EQ(read_rows(std::vector<std::uint8_t>{1, 2, 3}).read.error().full(), "not a PNG picture");
}

TEST(Png, HigherLevelIsNotLarger) {
    RgbaImage image = testing::pattern(200, 100);
    EXPECT_LE(encode_png(image, 9)->size(), encode_png(image, 0)->size());
}

TEST(Png, RefusesOverLargeDeclaredSizeBeforeDecoding) {
    auto png = encode_png(testing::pattern(8, 8), 6).value();
    // 100000 x 100000 would need 40 GB: refused from the header alone.
    auto huge = decode_png(with_declared_size(png, 100000, 100000));
    ASSERT_FALSE(huge);
    EXPECT_EQ(huge.error().full(),
              "decoding the PNG picture: the picture is too large: 100000 x 100000 pixels would take more "
              "than 512 MiB when decoded");
    // The limit is on decoded bytes: exactly at it passes, one byte under refuses.
    EXPECT_TRUE(decode_png(png, 8 * 8 * 4));
    EXPECT_FALSE(decode_png(png, 8 * 8 * 4 - 1));
}

TEST(Png, DamagedInputGivesClearErrors) {
    auto png = encode_png(testing::pattern(16, 16), 6).value();
    EXPECT_EQ(decode_png(std::vector<std::uint8_t>{1, 2, 3}).error().full(), "not a PNG picture");
    std::vector<std::uint8_t> cut(png.begin(), png.begin() + static_cast<std::ptrdiff_t>(png.size() / 2));
    EXPECT_EQ(decode_png(cut).error().full(), "decoding the PNG picture: the data ends early");
    auto bad_crc = png;
    // The header chunk's checksum takes bytes 29 to 32, after 8 of signature, 8 of length and name
    // and 13 of data. Flipping byte 30 leaves the fields intact but breaks the check.
    bad_crc[30] ^= 0xFF;
    EXPECT_TRUE(decode_png(bad_crc).error().full().starts_with("decoding the PNG picture: IHDR"));
}

TEST(Png, EncodingRefusesAnEmptyOrMismatchedPicture) {
    EXPECT_FALSE(encode_png(RgbaImage{}));
    // Sizes and bytes are set separately, so they can disagree: 10 bytes stand where 64 belong.
    RgbaImage wrong{4, 4, std::vector<std::uint8_t>(10)};
    EXPECT_FALSE(encode_png(wrong));
}

// The lowest byte of the number is red and the highest is alpha, so 0xff000000 in the tests above
// is opaque black.
TEST(RgbaImage, FilledTakesTheColourLittleEndian) {
    RgbaImage image = RgbaImage::filled(3, 2, 0x80402010);
    ASSERT_EQ(image.pixels.size(), 24u);
    const std::uint8_t expected[4] = {0x10, 0x20, 0x40, 0x80};
    for (std::uint32_t y = 0; y < 2; ++y)
        for (std::uint32_t x = 0; x < 3; ++x) EXPECT_TRUE(std::equal(expected, expected + 4, image.at(x, y)));
}

}  // namespace
}  // namespace kivo
