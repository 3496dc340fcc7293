/*
 * Turns a checked RGBA picture into a complete BMP file held in one byte vector. The size is
 * worked out in 64 bits first, so that an oversized file is refused before the buffer is reserved.
 * Then the file header, the info header and the pixel rows are appended strictly in order, because
 * nothing is patched afterwards.
 */
#include "core/bmp_writer.hpp"

#include "core/byte_writer.hpp"
#include "core/encoder_input.hpp"

namespace kivo {

namespace {

constexpr std::uint32_t kFileHeaderBytes = 14;
constexpr std::uint32_t kInfoHeaderBytes = 40;
constexpr std::uint32_t kV4HeaderBytes = 108;
constexpr std::uint32_t kBiRgb = 0;
constexpr std::uint32_t kBiBitfields = 3;
constexpr std::uint32_t kPixelsPerMetre = 2835;  // 72 dots per inch
constexpr std::uint32_t kMaxBmpSide = 0x7FFFFFFF;  // sides are signed 32-bit

}  // namespace

Result<std::vector<std::uint8_t>> encode_bmp(const RgbaImage& image, BmpPixels pixels) {
    if (auto input = check_encoder_input(image, "BMP", kMaxBmpSide); !input) return fail(std::move(input.error()));
    const bool alpha = pixels == BmpPixels::Rgba32;
    const std::uint64_t bytes_per_pixel = alpha ? 4 : 3;
    // Rounds each row up to a multiple of 4 bytes, as BMP requires: 3 pixels of 3 bytes make 9,
    // and (9 + 3) / 4 * 4 gives 12.
    const std::uint64_t row_bytes = (std::uint64_t(image.width) * bytes_per_pixel + 3) / 4 * 4;
    const std::uint64_t data_bytes = row_bytes * image.height;
    const std::uint32_t header_bytes = kFileHeaderBytes + (alpha ? kV4HeaderBytes : kInfoHeaderBytes);
    if (header_bytes + data_bytes > 0xFFFFFFFFu) return fail("the BMP file would exceed 4 GiB");

    std::vector<std::uint8_t> out;
    out.reserve(std::size_t(header_bytes + data_bytes));
    out.push_back('B');
    out.push_back('M');
    put32(out, std::uint32_t(header_bytes + data_bytes));
    put32(out, 0);  // reserved
    // Offset of the first pixel byte: 14 + 40 = 54 without alpha, 14 + 108 = 122 with it.
    put32(out, header_bytes);

    put32(out, alpha ? kV4HeaderBytes : kInfoHeaderBytes);
    put32(out, image.width);
    put32(out, image.height);  // positive: rows bottom to top
    put16(out, 1);             // planes
    put16(out, std::uint32_t(bytes_per_pixel * 8));
    put32(out, alpha ? kBiBitfields : kBiRgb);
    put32(out, std::uint32_t(data_bytes));
    put32(out, kPixelsPerMetre);
    put32(out, kPixelsPerMetre);
    put32(out, 0);  // colours used
    put32(out, 0);  // important colours
    if (alpha) {
        put32(out, 0x00FF0000);  // red mask
        put32(out, 0x0000FF00);  // green mask
        put32(out, 0x000000FF);  // blue mask
        put32(out, 0xFF000000);  // alpha mask
        put32(out, 0x73524742);  // colour space "sRGB"
        // These 48 zeros bring the 40 common bytes, 16 of masks and 4 of colour space to the
        // declared 108.
        out.insert(out.end(), 36 + 12, 0);  // end points and gamma, unused for sRGB
    }

    const std::size_t padding = std::size_t(row_bytes - std::uint64_t(image.width) * bytes_per_pixel);
    // Testing before the decrement lets the unsigned counter visit row 0 and then stop.
    for (std::uint32_t y = image.height; y-- > 0;) {
        for (std::uint32_t x = 0; x < image.width; ++x) {
            const std::uint8_t* p = image.at(x, y);
            // Blue goes first: read as a little-endian number, the four bytes match the masks
            // above.
            out.push_back(p[2]);
            out.push_back(p[1]);
            out.push_back(p[0]);
            if (alpha) out.push_back(p[3]);
        }
        out.insert(out.end(), padding, 0);
    }
    return out;
}

}  // namespace kivo
