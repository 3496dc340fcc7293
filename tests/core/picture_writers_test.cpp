// Each still-picture writer against the decoders, and the table that picks a
// writer by file extension.

#include "core/picture_writers.hpp"

#include <tiffio.h>

#include <algorithm>
#include <array>
#include <cstring>
#include <string>

#include <gtest/gtest.h>

#include "core/bmp_writer.hpp"
#include "core/gif_palette.hpp"
#include "core/gif_writer.hpp"
#include "core/image_codecs.hpp"
#include "core/image_fixtures.hpp"
#include "core/jpeg_writer.hpp"
#include "core/tiff_memory.hpp"
#include "core/tiff_writer.hpp"
#include "core/webp_writer.hpp"

namespace kivo {
namespace {

using Bytes = std::vector<std::uint8_t>;
using testing::max_difference;
using testing::opaque;
using testing::pattern;

// A failed encoder is reported here and yields empty bytes, so the calling test goes on. EXPECT is
// used because ASSERT leaves with a plain return, which compiles only in a function returning
// void. Callers that index into the bytes therefore check the size first.
Bytes encoded(const Result<Bytes>& bytes) {
    EXPECT_TRUE(bytes) << bytes.error().full();
    return bytes ? *bytes : Bytes{};
}

// As with encoded(), a failure is recorded and a default-made picture takes the place of the
// result. Tests that read single pixels need an ASSERT on the size before they call at().
RgbaImage decoded(const Bytes& bytes) {
    auto image = decode_image(bytes);
    EXPECT_TRUE(image) << image.error().full();
    return image ? *image : RgbaImage{};
}

// Four 16 x 16 squares, each one colour, so that lossy codecs meet no edge
// inside a block: clear, black at half alpha, opaque red, opaque green-ish.
RgbaImage quadrants() {
    // Listed in reading order: top left, top right, bottom left, bottom right. The clear square
    // still has a colour under it, so a writer that dropped alpha without blending would show 30,
    // 60, 90 instead of white.
    const std::uint8_t colours[4][4] = {{30, 60, 90, 0}, {0, 0, 0, 128}, {220, 20, 20, 255}, {10, 200, 30, 255}};
    RgbaImage image = RgbaImage::filled(32, 32);
    // The index is the half the row lies in times two, plus the half the column lies in. Pixel
    // (24, 8) gives 0 * 2 + 1 = 1, black at half alpha; pixel (8, 24) gives 1 * 2 + 0 = 2, red.
    for (std::uint32_t y = 0; y < 32; ++y)
        for (std::uint32_t x = 0; x < 32; ++x) std::memcpy(image.at(x, y), colours[(y / 16) * 2 + x / 16], 4);
    return image;
}

// A smooth opaque ramp with a distinct colour at every pixel.
RgbaImage ramp(std::uint32_t side) {
    RgbaImage image = RgbaImage::filled(side, side);
    for (std::uint32_t y = 0; y < side; ++y)
        for (std::uint32_t x = 0; x < side; ++x) {
            std::uint8_t* p = image.at(x, y);
            // Since x and y stay below side, no channel passes 255. With side 64, red and green
            // climb by 4 a pixel up to 63 * 4 = 252, and blue reaches 126 * 128 / 64 = 252. Red
            // and green alone tell the pixels apart as long as side is at most 256.
            p[0] = std::uint8_t(x * 256 / side), p[1] = std::uint8_t(y * 256 / side);
            p[2] = std::uint8_t((x + y) * 128 / side), p[3] = 255;
        }
    return image;
}

double mean_difference(const RgbaImage& a, const RgbaImage& b) {
    // Channels differ by at most 255, so 1000 lies beyond any real mean and fails every fixed
    // upper bound in these tests. It also keeps the division below away from zero.
    if (a.pixels.size() != b.pixels.size() || a.pixels.empty()) return 1000;
    std::uint64_t total = 0;
    for (std::size_t i = 0; i < a.pixels.size(); ++i) total += std::abs(int(a.pixels[i]) - int(b.pixels[i]));
    // The mean runs over all four channels. Between opaque pictures alpha adds nothing to the
    // total but still counts in the divisor: an error of 4 in red, green and blue gives a mean of
    // 3.
    return double(total) / double(a.pixels.size());
}

// Gives the worst channel of one pixel, not a sum, so a tolerance applies to each channel by
// itself. The tests sample at 8 and 24, the middle of the squares of quadrants(), away from the
// borders where lossy codecs blur.
int channel_difference(const RgbaImage& image, std::uint32_t x, std::uint32_t y, std::array<int, 4> want) {
    int worst = 0;
    for (int c = 0; c < 4; ++c) worst = std::max(worst, std::abs(int(image.at(x, y)[c]) - want[c]));
    return worst;
}

// ---- lossless formats: every pixel comes back -------------------------------

TEST(PictureWriters, LosslessFormatsGiveBackEveryPixel) {
    struct Case {
        const char* name;
        PictureEncoder encode;
    };
    // The lambdas reduce each encoder to a function of the picture alone, fixing or defaulting its
    // other settings; encode_tiff already has that shape.
    const Case cases[] = {
        {"png", [](const RgbaImage& i) { return encode_png(i); }},
        {"webp lossless", [](const RgbaImage& i) { return encode_webp(i); }},
        {"bmp with alpha", [](const RgbaImage& i) { return encode_bmp(i, BmpPixels::Rgba32); }},
        {"tiff", encode_tiff},
    };
    // Odd widths show up mistakes in row length and padding, 1 x 1 is the smallest picture there
    // is, and the opaque one lets a writer choose a layout without alpha.
    for (const RgbaImage& picture : {pattern(37, 23), pattern(1, 1), opaque(pattern(300, 7))}) {
        for (const Case& c : cases) {
            SCOPED_TRACE(::testing::Message() << c.name << " " << picture.width << "x" << picture.height);
            EXPECT_EQ(decoded(encoded(c.encode(picture))), picture);  // the colour under clear pixels too
        }
    }
}

// Reads the file with libtiff itself instead of decode_tiff(). An encoder and a decoder that
// changed the rows in opposite ways would still pass a round trip, but not this comparison with
// the stored bytes.
TEST(PictureWriters, TiffStoresStraightAlphaRowsExactly) {
    const RgbaImage picture = pattern(41, 19);
    const Bytes bytes = encoded(encode_tiff(picture));
    // The memory file is declared before the handle opened on it, so it is destroyed after the
    // handle.
    TiffMemoryFile file{.input = bytes};
    TiffHandle tiff = open_tiff(file);
    ASSERT_TRUE(tiff);
    // For the extra samples libtiff hands out a count and a pointer to its own array. That array
    // belongs to the open file and must not be freed here.
    std::uint16_t samples = 0, bits = 0, count = 0, *extra = nullptr;
    ASSERT_TRUE(TIFFGetField(tiff.get(), TIFFTAG_SAMPLESPERPIXEL, &samples));
    ASSERT_TRUE(TIFFGetField(tiff.get(), TIFFTAG_BITSPERSAMPLE, &bits));
    ASSERT_TRUE(TIFFGetField(tiff.get(), TIFFTAG_EXTRASAMPLES, &count, &extra));
    EXPECT_EQ(samples, 4);
    EXPECT_EQ(bits, 8);
    ASSERT_EQ(count, 1);
    // Unassociated alpha means that the colours are not multiplied by alpha. A reader that took
    // them as multiplied would show partly clear pixels in the wrong colours, even with the right
    // bytes in the file.
    EXPECT_EQ(extra[0], EXTRASAMPLE_UNASSALPHA);
    // Four samples of 8 bits make a row of 41 * 4 = 164 bytes, the length TIFFReadScanline()
    // writes for this layout.
    std::vector<std::uint8_t> row(std::size_t(picture.width) * 4);
    for (std::uint32_t y = 0; y < picture.height; ++y) {
        // libtiff returns 1 for a row that was read and -1 for an error. Going from the top row
        // down suits compressed strips too, which can't be entered at any row.
        ASSERT_EQ(TIFFReadScanline(tiff.get(), row.data(), y, 0), 1);
        ASSERT_EQ(std::memcmp(row.data(), picture.at(0, y), row.size()), 0) << "row " << y;
    }
}

TEST(PictureWriters, TiffGivesBackPartialAlphaAndTheColourUnderClearPixels) {
    // Low alphas are the hard case: multiplying by alpha and dividing again would lose the colour.
    // At alpha 1, red 201 would become 201 * 1 / 255, rounded to 1, and come back as 255. At alpha
    // 0 nothing would be left to divide.
    RgbaImage picture = RgbaImage::filled(6, 1);
    const std::uint8_t pixels[6][4] = {{200, 100, 50, 0}, {201, 99, 3, 1},  {17, 240, 130, 77},
                                       {255, 128, 1, 128}, {9, 8, 7, 254}, {1, 2, 3, 255}};
    for (std::uint32_t x = 0; x < 6; ++x) std::memcpy(picture.at(x, 0), pixels[x], 4);
    auto back = decode_tiff(encoded(encode_tiff(picture)));
    ASSERT_TRUE(back) << back.error().full();
    EXPECT_EQ(*back, picture);
}

// ---- JPEG: laid on white, within a tolerance --------------------------------

TEST(PictureWriters, JpegLaysTransparencyOnWhite) {
    // JPEG has no alpha channel, so the writer must blend before it encodes, and the decoder
    // reports alpha 255 everywhere. Black at alpha 128 on white leaves 255 - 128 = 127 in each
    // channel.
    const RgbaImage back = decoded(encoded(encode_jpeg(quadrants())));
    ASSERT_EQ(back.width, 32u);
    constexpr int kTolerance = 4;  // flat 16 x 16 squares at quality 90
    EXPECT_LE(channel_difference(back, 8, 8, {255, 255, 255, 255}), kTolerance);    // clear: white
    EXPECT_LE(channel_difference(back, 24, 8, {127, 127, 127, 255}), kTolerance);   // black at half alpha
    EXPECT_LE(channel_difference(back, 8, 24, {220, 20, 20, 255}), kTolerance);
    EXPECT_LE(channel_difference(back, 24, 24, {10, 200, 30, 255}), kTolerance);
}

// The ramp changes within every block, so quality shows both in the file size and in the error.
// Flat squares would hardly tell the two settings apart.
TEST(PictureWriters, JpegQualityTradesSizeForFidelity) {
    const RgbaImage picture = ramp(64);
    const Bytes rough = encoded(encode_jpeg(picture, 20));
    const Bytes fine = encoded(encode_jpeg(picture, 98));
    EXPECT_LT(rough.size(), fine.size());
    const RgbaImage fine_back = decoded(fine);
    // Compares the two errors with each other, so this line needs no fixed number; the bounds
    // below then limit the worst single channel.
    EXPECT_LT(mean_difference(picture, fine_back), mean_difference(picture, decoded(rough)));
    EXPECT_LE(max_difference(picture, fine_back), 4);
    EXPECT_LE(max_difference(picture, decoded(encoded(encode_jpeg(picture)))), 6);  // the default, 90
    // Out-of-range qualities are clamped, not refused.
    EXPECT_TRUE(encode_jpeg(picture, 0));
    // Only success is tested for the two extremes, not the quality that was used in their place.
    EXPECT_TRUE(encode_jpeg(picture, 500));
}

TEST(PictureWriters, JpegFilesOfManyBuffersComeOutWhole) {
    // Grey noise at the highest quality: several times what the first output buffer holds.
    RgbaImage noise = RgbaImage::filled(400, 300);
    // A fixed seed gives the same noise on every run. The unsigned arithmetic wraps at 32 bits by
    // definition, so the sequence is the same on every platform.
    std::uint32_t state = 12345;
    for (std::size_t i = 0; i < noise.pixels.size(); i += 4) {
        // Takes bits 16 to 23 of the state. The low bits of such a generator repeat after a few
        // steps, and a pattern that regular would compress too well to fill several buffers.
        const auto grey = std::uint8_t((state = state * 1103515245 + 12345) >> 16);
        // Equal channels leave the colour planes flat, so storing colour at reduced resolution
        // costs nothing and the mean error at the end can be held below 2.
        noise.pixels[i] = noise.pixels[i + 1] = noise.pixels[i + 2] = grey;
        noise.pixels[i + 3] = 255;
    }
    const Bytes jpeg = encoded(encode_jpeg(noise, 100));
    EXPECT_GT(jpeg.size(), 128u * 1024);
    // Must stop the test for a short file: with fewer than two bytes, the size minus 2 below would
    // wrap to a huge index.
    ASSERT_GE(jpeg.size(), 2u);
    EXPECT_EQ(jpeg[jpeg.size() - 2], 0xFF);  // ends with the end-of-image marker
    EXPECT_EQ(jpeg.back(), 0xD9);
    const RgbaImage back = decoded(jpeg);
    EXPECT_EQ(back.width, 400u);
    // The end marker alone doesn't prove that the middle is whole. A buffer lost or written twice
    // would disturb the rows after it and push the mean up.
    EXPECT_LT(mean_difference(noise, back), 2.0);
}

// ---- lossy WebP: colour within a tolerance, alpha kept ----------------------

TEST(PictureWriters, LossyWebpKeepsAlpha) {
    const RgbaImage picture = quadrants();
    // Both options are given because lossless is the default; the quality matches the JPEG default
    // of 90.
    const Bytes lossy = encoded(encode_webp(picture, {.lossless = false, .quality = 90}));
    const RgbaImage back = decoded(lossy);
    ASSERT_EQ(back.width, 32u);
    constexpr int kTolerance = 12;  // lossy WebP stores colour at half resolution
    // Clear must stay exactly clear, while the half alpha below may move within the tolerance. The
    // colour under the clear square is left unchecked, as lossy coding need not keep it.
    EXPECT_EQ(back.at(8, 8)[3], 0);
    EXPECT_LE(channel_difference(back, 24, 8, {0, 0, 0, 128}), kTolerance);
    EXPECT_LE(channel_difference(back, 8, 24, {220, 20, 20, 255}), kTolerance);
    EXPECT_LE(channel_difference(back, 24, 24, {10, 200, 30, 255}), kTolerance);
    // Shows only that the default differs from this lossy setting. That the default loses nothing
    // is tested by the round trip in the first test, which makes the same call.
    EXPECT_NE(lossy, encoded(encode_webp(picture)));  // lossless by default
}

// ---- GIF: one frame, at most 256 colours ------------------------------------

TEST(PictureWriters, GifKeepsFewColoursExactlyAndCutsAlphaAtHalf) {
    RgbaImage picture = RgbaImage::filled(20, 10);
    for (std::uint32_t y = 0; y < 10; ++y)
        for (std::uint32_t x = 0; x < 20; ++x) {
            std::uint8_t* p = picture.at(x, y);
            // Steps of 12 and 25 reach 19 * 12 = 228 and 9 * 25 = 225, so no value wraps and every
            // pixel has its own colour. Columns 2 to 19 keep 18 * 10 = 180 colours, which leaves
            // room in the palette for the transparent entry.
            p[0] = std::uint8_t(x * 12), p[1] = std::uint8_t(y * 25), p[2] = 77;
            // GIF pixels are either clear or opaque. Columns 1 and 2 stand on both sides of the
            // cut: 127 becomes clear and 128 becomes opaque.
            p[3] = x == 0 ? 0 : x == 1 ? 127 : x == 2 ? 128 : 255;
        }
    const Bytes gif = encoded(encode_gif(picture));
    ASSERT_GE(gif.size(), 6u);
    EXPECT_EQ(std::string(gif.begin(), gif.begin() + 6), "GIF89a");
    const RgbaImage back = decoded(gif);
    ASSERT_EQ(back.width, 20u);
    ASSERT_EQ(back.height, 10u);
    for (std::uint32_t y = 0; y < 10; ++y)
        for (std::uint32_t x = 0; x < 20; ++x) {
            SCOPED_TRACE(::testing::Message() << x << "," << y);
            const std::uint8_t* in = picture.at(x, y);
            const std::uint8_t* out = back.at(x, y);
            // For clear pixels only alpha is compared, since a transparent index doesn't carry the
            // pixel's own colour. Column 2 takes the other branch and must come back with alpha
            // 255, not 128.
            if (in[3] < 128) {
                EXPECT_EQ(out[3], 0);
            } else {
                EXPECT_EQ(std::vector(out, out + 4), (std::vector<std::uint8_t>{in[0], in[1], in[2], 255}));
            }
        }
}

TEST(PictureWriters, GifPaletteSizeAtTheLimits) {
    // 256 opaque colours fit exactly; with one clear pixel one colour must give way.
    RgbaImage full = RgbaImage::filled(16, 16);
    for (std::uint32_t i = 0; i < 256; ++i) {
        std::uint8_t* p = full.at(i % 16, i / 16);
        // Red alone makes the 256 colours distinct. Blue wraps on purpose of the cast: i = 37
        // gives 259, stored as 3.
        p[0] = std::uint8_t(i), p[1] = std::uint8_t(255 - i), p[2] = std::uint8_t(i * 7), p[3] = 255;
    }
    const IndexedPicture exact = index_colours(full);
    EXPECT_EQ(exact.palette.size(), 256u);
    // -1 stands for no transparent entry, which leaves all 256 places to colours.
    EXPECT_EQ(exact.transparent, -1);
    EXPECT_EQ(decoded(encoded(encode_gif(full))), full);

    RgbaImage with_hole = full;
    // Pixel (5, 5) is number 5 * 16 + 5 = 85, and no other pixel has its colour. Clearing it
    // leaves 255 opaque colours, and the transparent entry brings the palette to 256 again.
    with_hole.at(5, 5)[3] = 0;
    const IndexedPicture cut = index_colours(with_hole);
    EXPECT_EQ(cut.palette.size(), 256u);
    // The transparent entry comes after the colours, so here it has the last index a byte can
    // hold.
    EXPECT_EQ(cut.transparent, 255);
    EXPECT_EQ(cut.indices[5 * 16 + 5], 255);
    const RgbaImage back = decoded(encoded(encode_gif(with_hole)));
    EXPECT_EQ(back.at(5, 5)[3], 0);
    EXPECT_LE(max_difference(with_hole, back), 8);

    // With no opaque pixel at all the palette must not be empty: its one entry, index 0, is the
    // transparent one.
    const IndexedPicture clear = index_colours(RgbaImage::filled(3, 3));
    EXPECT_EQ(clear.palette.size(), 1u);
    EXPECT_EQ(clear.transparent, 0);
    EXPECT_EQ(decoded(encoded(encode_gif(RgbaImage::filled(3, 3)))).at(1, 1)[3], 0);
}

TEST(PictureWriters, GifQuantisesManyColoursCloselyAndAlwaysTheSameWay) {
    // 4096 and 16384 colours (a searched and a direct colour lookup): median
    // cut should land every colour near its entry.
    for (std::uint32_t side : {64u, 128u}) {
        SCOPED_TRACE(side);
        const RgbaImage picture = ramp(side);
        const IndexedPicture indexed = index_colours(picture);
        EXPECT_LE(indexed.palette.size(), 256u);
        EXPECT_GT(indexed.palette.size(), 200u);  // the palette is put to use
        const Bytes gif = encoded(encode_gif(picture));
        // Encoding twice must give identical bytes, which catches a choice between equally good
        // colours that depends on anything but the picture.
        EXPECT_EQ(gif, encoded(encode_gif(picture)));
        const RgbaImage back = decoded(gif);
        // With side 128, 16384 colours share 256 entries, about 64 each. For a square patch of 8 x
        // 8 pixels in steps of 2 a channel spans 14, so the middle is at most 7 off. The bound of
        // 12 leaves room for less even cuts, and the mean keeps such cuts rare.
        EXPECT_LE(max_difference(picture, back), 12);
        EXPECT_LT(mean_difference(picture, back), 3.5);
    }
}

// ---- refusals ---------------------------------------------------------------

TEST(PictureWriters, EncodersRefusePicturesTheirFormatCannotHold) {
    struct Case {
        const char* extension;
        RgbaImage picture;
        const char* message;  // part of the error text
    };
    // Claims 4 x 4 but holds 10 bytes instead of 4 * 4 * 4 = 64. An encoder that trusted the sizes
    // would read past the end.
    const RgbaImage broken{4, 4, Bytes(10)};
    // Each size in the last four rows is one over the limit its message names. Strips one pixel
    // thick reach the limit with little memory, and the WebP row tests the height where the others
    // test the width.
    const std::vector<Case> cases{
        {"png", {}, "empty picture as PNG"},
        {"jpg", {}, "empty picture as JPEG"},
        {"webp", {}, "empty picture as WebP"},
        {"tiff", {}, "empty picture as TIFF"},
        {"gif", {}, "empty picture as GIF"},
        {"bmp", {}, "empty picture as BMP"},
        {"jpg", broken, "does not match 4 x 4"},
        {"webp", broken, "does not match 4 x 4"},
        {"tif", broken, "does not match 4 x 4"},
        {"gif", broken, "does not match 4 x 4"},
        {"bmp", broken, "does not match 4 x 4"},
        {"jpeg", RgbaImage::filled(65501, 1), "at most 65500 pixels"},
        {"webp", RgbaImage::filled(1, 16384), "at most 16383 pixels"},
        {"gif", RgbaImage::filled(65536, 1), "at most 65535 pixels"},
        {"ico", RgbaImage::filled(257, 1), "1 to 256"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(::testing::Message() << c.extension << " " << c.message);
        // Going through the table tests the encoder that callers get for this extension, not
        // merely the function behind it.
        const PictureWriter* writer = picture_writer_for_extension(c.extension);
        ASSERT_NE(writer, nullptr);
        auto bytes = writer->encode(c.picture);
        ASSERT_FALSE(bytes);
        EXPECT_NE(bytes.error().full().find(c.message), std::string::npos) << bytes.error().full();
    }
}

// ---- the table by extension -------------------------------------------------

TEST(PictureWriters, ExtensionsAreMatchedIgnoringCase) {
    struct Case {
        const char* extension;
        const char* format;  // nullptr: no writer
    };
    // The whole text must match: a leading dot, a trailing blank, a shortened or a lengthened name
    // each find nothing, and neither does the empty text.
    const Case cases[] = {
        {"png", "PNG"},   {"PNG", "PNG"},   {"jpg", "JPEG"},  {"JPEG", "JPEG"}, {"Jpeg", "JPEG"},
        {"gif", "GIF"},   {"WebP", "WebP"}, {"tif", "TIFF"},  {"TIFF", "TIFF"}, {"bmp", "BMP"},
        {"ico", "ICO"},   {"ICO", "ICO"},   {"xyz", nullptr}, {"", nullptr},    {"pn", nullptr},
        {".png", nullptr}, {"png ", nullptr}, {"pdf", nullptr}, {"jpgx", nullptr},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.extension);
        const PictureWriter* writer = picture_writer_for_extension(c.extension);
        if (!c.format) {
            EXPECT_EQ(writer, nullptr);
        } else {
            ASSERT_NE(writer, nullptr);
            EXPECT_EQ(writer->format, c.format);
        }
    }
}

TEST(PictureWriters, EveryTableEntryWritesWhatItsNameSays) {
    // The start is a std::string and not a plain pointer because two of the signatures contain
    // zero bytes.
    struct Magic {
        const char* format;
        std::string start;
    };
    // The explicit length keeps those zeros. Without it the ICO signature would end at its first
    // byte and become empty, and an empty start matches any file.
    const Magic magics[] = {
        {"PNG", "\x89PNG"}, {"JPEG", "\xFF\xD8\xFF"}, {"GIF", "GIF89a"}, {"WebP", "RIFF"},
        {"TIFF", std::string("II*\0", 4)}, {"BMP", "BM"}, {"ICO", std::string("\0\0\1\0", 4)},
    };
    // 24 x 24 stays within the 256 pixels a side that ICO allows, so one picture serves the whole
    // table.
    const RgbaImage picture = pattern(24, 24);
    // Taken by reference, because the last check compares the address of the entry itself.
    for (const PictureWriter& writer : picture_writers()) {
        SCOPED_TRACE(writer.extension);
        const auto magic = std::ranges::find_if(magics, [&](const Magic& m) { return writer.format == m.format; });
        // A format added to the table without a signature in the list above stops the test here.
        ASSERT_NE(magic, std::end(magics));
        const Bytes bytes = encoded(writer.encode(picture));
        ASSERT_GE(bytes.size(), magic->start.size());
        EXPECT_EQ(std::string(bytes.begin(), bytes.begin() + std::ptrdiff_t(magic->start.size())), magic->start);
        // Looking up an entry's own extension must lead back to that very entry; a second entry
        // with the same extension would fail.
        EXPECT_EQ(picture_writer_for_extension(writer.extension), &writer);
    }
}

TEST(PictureWriters, BmpKeepsAlphaOnlyWhenThePictureHasSome) {
    const PictureWriter* bmp = picture_writer_for_extension("bmp");
    ASSERT_NE(bmp, nullptr);
    for (auto [picture, bits] : {std::pair{pattern(5, 5), 32}, {opaque(pattern(5, 5)), 24}}) {
        const Bytes bytes = encoded(bmp->encode(picture));
        ASSERT_GE(bytes.size(), 30u);
        // The bit count is a 16-bit little-endian field at offset 28: 14 bytes of file header and
        // 14 into the info header. Its low byte is enough for 24 and 32, and the size check above
        // covers both bytes.
        EXPECT_EQ(bytes[28], bits);
        EXPECT_EQ(decoded(bytes), picture);
    }
}

TEST(PictureWriters, PathsNameTheirFormatByExtension) {
    struct Case {
        const char* path;
        const char* format;  // nullptr: an error containing `message`
        const char* message;
    };
    // Only the last part of the path counts, and in it the text after the last dot. A dot in a
    // folder name gives no extension, nor does a leading dot as in ".png" or a dot with nothing
    // after it.
    const Case cases[] = {
        {"/tmp/shot.PNG", "PNG", nullptr},
        {"shot.final.jpeg", "JPEG", nullptr},
        {"dir.png/shot.Tiff", "TIFF", nullptr},
        {"noext", nullptr, "no file extension"},
        {"dir.png/noext", nullptr, "no file extension"},
        {".png", nullptr, "no file extension"},
        {"shot.", nullptr, "no file extension"},
        {"shot.xyz", nullptr, "\"xyz\" names no picture format that can be written"},
        {"shot.pdf", nullptr, "\"pdf\" names no picture format"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.path);
        auto writer = picture_writer_for_path(c.path);
        // Both functions get the same path, so the branches below can show that they agree on
        // success and on failure.
        auto bytes = encode_picture_for_path(pattern(3, 3), c.path);
        if (c.format) {
            ASSERT_TRUE(writer) << writer.error().full();
            EXPECT_EQ((*writer)->format, c.format);
            EXPECT_EQ(encoded(bytes), encoded((*writer)->encode(pattern(3, 3))));
        } else {
            ASSERT_FALSE(writer);
            EXPECT_NE(writer.error().full().find(c.message), std::string::npos) << writer.error().full();
            ASSERT_FALSE(bytes);
            // The error must come through unchanged, with no further context added by the encoding
            // call.
            EXPECT_EQ(bytes.error(), writer.error());
        }
    }
}

}  // namespace
}  // namespace kivo
