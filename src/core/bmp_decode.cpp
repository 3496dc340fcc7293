/*
 * Decodes uncompressed BMP pictures of 1, 4, 8, 16, 24 or 32 bits a pixel into RGBA. The header is
 * read first, then size, depth, storage method and data length are checked before any row is
 * touched. Indexed rows go through a palette, the others through channel masks taken from the file
 * or set by default. The helpers for bytes and rows check no bounds themselves and rely on those
 * earlier checks.
 */
#include <array>
#include <bit>
#include <cstdint>
#include <cstring>
#include <optional>

#include "core/color.hpp"
#include "core/decode_limit.hpp"
#include "core/image_codecs.hpp"

namespace kivo {
namespace {

constexpr std::uint32_t kRgb = 0, kBitFields = 3, kAlphaBitFields = 6;
constexpr std::size_t kFileHeaderSize = 14;

// Little-endian whatever the processor; the caller must have made sure that the bytes exist.
std::uint16_t u16(std::span<const std::uint8_t> b, std::size_t at) {
    return static_cast<std::uint16_t>(b[at] | b[at + 1] << 8);
}
std::uint32_t u32(std::span<const std::uint8_t> b, std::size_t at) {
    return std::uint32_t(b[at]) | std::uint32_t(b[at + 1]) << 8 | std::uint32_t(b[at + 2]) << 16 |
           std::uint32_t(b[at + 3]) << 24;
}

// One colour channel given by a bit mask, scaled to 8 bits.
struct Channel {
    std::uint32_t mask = 0;
    int shift = 0;
    std::uint64_t max = 0;

    // The shift drops the zeros below the mask and max is the largest value the channel can hold:
    // 0x7C00 gives shift 10 and max 31. An empty mask keeps both at 0, as countr_zero would give
    // 32, too far to shift a 32-bit value.
    explicit Channel(std::uint32_t m = 0)
        : mask(m), shift(m ? std::countr_zero(m) : 0), max(m ? (m >> shift) : 0) {}
    std::uint8_t get(std::uint32_t pixel, std::uint8_t absent) const {
        // Also keeps the division below from dividing by zero.
        if (!mask) return absent;
        // Scales so that a full channel becomes 255: with max 31, a value of 31 gives 255 and 16
        // gives 131.
        return static_cast<std::uint8_t>(((pixel & mask) >> shift) * 255 / max);
    }
};

struct BmpHeader {
    std::uint32_t pixel_offset = 0;
    std::uint32_t header_size = 0;
    std::int64_t width = 0;
    std::int64_t height = 0;  // negative: rows top to bottom
    std::uint16_t bits = 0;
    std::uint32_t compression = 0;
    std::uint32_t colours_used = 0;
    Channel red, green, blue, alpha;
    // Set when the file gave its own colour masks, so that default_masks leaves them alone.
    bool has_masks = false;
};

Result<BmpHeader> read_header(std::span<const std::uint8_t> b) {
    // 26 bytes cover the file header and the smallest picture header, so the fixed reads below
    // stay inside.
    if (b.size() < kFileHeaderSize + 12 || b[0] != 'B' || b[1] != 'M') return fail("not a BMP picture");
    BmpHeader h;
    h.pixel_offset = u32(b, 10);
    h.header_size = u32(b, 14);
    if (h.header_size < 12 || kFileHeaderSize + std::uint64_t(h.header_size) > b.size())
        return fail("the header is damaged");
    std::size_t at = kFileHeaderSize;
    // This layout has neither a storage method nor masks; the early return leaves those fields at
    // their defaults, which means plain pixels.
    if (h.header_size == 12) {  // the old OS/2 layout with 16-bit sizes
        h.width = u16(b, at + 4);
        h.height = u16(b, at + 6);
        h.bits = u16(b, at + 10);
        return h;
    }
    if (h.header_size < 40) return fail("the header is damaged");
    // The cast through a signed type keeps a negative height, the mark of rows stored top to
    // bottom.
    h.width = static_cast<std::int32_t>(u32(b, at + 4));
    h.height = static_cast<std::int32_t>(u32(b, at + 8));
    h.bits = u16(b, at + 14);
    h.compression = u32(b, at + 16);
    h.colours_used = u32(b, at + 32);
    if (h.compression == kBitFields || h.compression == kAlphaBitFields) {
        // Masks sit inside a V2+ header, or right after the 40-byte one.
        std::size_t masks = at + 40;
        // A fourth mask, for alpha, is there with the alpha method or in a header of 56 bytes or
        // more; a 40-byte header with the other method has three.
        std::size_t count = h.compression == kAlphaBitFields || h.header_size >= 56 ? 4 : 3;
        // Needed because the masks of a 40-byte header lie beyond the header size checked above.
        if (masks + count * 4 > b.size()) return fail("the data ends early");
        h.red = Channel(u32(b, masks));
        h.green = Channel(u32(b, masks + 4));
        h.blue = Channel(u32(b, masks + 8));
        if (count == 4) h.alpha = Channel(u32(b, masks + 12));
        h.has_masks = true;
    } else if (h.header_size >= 108 && h.compression == kRgb && h.bits == 32) {
        // The alpha mask sits at the same place as in the branch above, 40 + 12 bytes into the
        // header. A zero mask here leaves the choice to the alpha guess in decode.
        h.alpha = Channel(u32(b, at + 52));
    }
    return h;
}

std::size_t palette_offset(const BmpHeader& h) {
    std::size_t at = kFileHeaderSize + h.header_size;
    if (h.header_size == 40 && h.has_masks) at += h.compression == kAlphaBitFields ? 16 : 12;
    return at;
}

struct Palette {
    std::vector<Rgba8> colours;
};

// Called for 1, 4 or 8 bits only, so the shifts by the depth stay small. A 12-byte header goes
// with 3-byte entries, the later ones with 4.
Result<Palette> read_palette(std::span<const std::uint8_t> b, const BmpHeader& h) {
    std::size_t entry = h.header_size == 12 ? 3 : 4;
    std::uint64_t count = h.colours_used ? h.colours_used : (1u << h.bits);
    // A stated count above what the depth can index is cut down, to 256 for 8 bits.
    count = std::min<std::uint64_t>(count, 1u << h.bits);
    std::size_t at = palette_offset(h);
    // Writers often leave the count at 0 and store fewer entries: take what fits before the pixels.
    if (h.pixel_offset > at) count = std::min<std::uint64_t>(count, (h.pixel_offset - at) / entry);
    // With a 40-byte header the table starts at 54, so pixels at 118 leave room for 16 four-byte
    // entries. The count is 0 when the gap cannot hold even one.
    if (count == 0 || at + count * entry > b.size()) return fail("the colour table ends early");
    Palette p;
    // Sized for every index the depth can express, the rest opaque black, so a pixel naming an
    // entry that was not stored still reads inside the table.
    p.colours.resize(1u << h.bits, {0, 0, 0, 255});
    for (std::size_t i = 0; i < count; ++i) {
        const std::uint8_t* c = b.data() + at + i * entry;
        // Entries are stored blue, green, red; a fourth byte is ignored.
        p.colours[i] = {c[2], c[1], c[0], 255};
    }
    return p;
}

void decode_indexed_row(const std::uint8_t* row, std::uint32_t width, int bits, const Palette& palette,
                        std::uint8_t* out) {
    const int per_byte = 8 / bits;
    const unsigned mask = (1u << bits) - 1;
    for (std::uint32_t x = 0; x < width; ++x) {
        // The leftmost pixel is in the highest bits: at 4 bits, pixel 0 is shifted by 4 and pixel
        // 1 by 0.
        int shift = 8 - bits * (1 + static_cast<int>(x % per_byte));
        unsigned index = (row[x / per_byte] >> shift) & mask;
        std::memcpy(out + std::size_t(x) * 4, palette.colours[index].data(), 4);
    }
}

void decode_masked_row(const std::uint8_t* row, std::uint32_t width, int bits, const BmpHeader& h,
                       std::uint8_t* out) {
    const std::size_t step = static_cast<std::size_t>(bits / 8);
    for (std::uint32_t x = 0; x < width; ++x) {
        const std::uint8_t* p = row + x * step;
        // The fourth byte belongs to the last branch alone, as | binds tighter than ?:, so 24-bit
        // pixels never read past their three bytes.
        std::uint32_t pixel = bits == 16 ? std::uint32_t(p[0] | p[1] << 8)
                                         : bits == 24 ? std::uint32_t(p[0] | p[1] << 8 | p[2] << 16)
                                                      : std::uint32_t(p[0] | p[1] << 8 | p[2] << 16) |
                                                            std::uint32_t(p[3]) << 24;
        std::uint8_t* o = out + std::size_t(x) * 4;
        o[0] = h.red.get(pixel, 0);
        o[1] = h.green.get(pixel, 0);
        o[2] = h.blue.get(pixel, 0);
        // Without an alpha mask the pixel is opaque.
        o[3] = h.alpha.get(pixel, 255);
    }
}

// Without masks the channels are fixed: 5-5-5 for 16 bits, BGR(X) otherwise.
void default_masks(BmpHeader& h) {
    if (h.has_masks) return;
    if (h.bits == 16) {
        h.red = Channel(0x7C00), h.green = Channel(0x03E0), h.blue = Channel(0x001F);
    } else {
        // The same masks fit 24 and 32 bits, since the bytes are put together with blue lowest;
        // alpha is not touched here.
        h.red = Channel(0xFF0000), h.green = Channel(0x00FF00), h.blue = Channel(0x0000FF);
    }
}

// Many writers store alpha in plain 32-bit files and many leave that byte 0;
// all zero means there was no alpha.
void opaque_if_alpha_unused(RgbaImage& image) {
    // A single nonzero alpha byte is enough to keep all of them as stored.
    for (std::size_t i = 3; i < image.pixels.size(); i += 4)
        if (image.pixels[i] != 0) return;
    for (std::size_t i = 3; i < image.pixels.size(); i += 4) image.pixels[i] = 255;
}

Result<RgbaImage> decode(std::span<const std::uint8_t> bytes, std::uint64_t max_bytes) {
    auto header = read_header(bytes);
    if (!header) return fail(header.error());
    BmpHeader h = *header;
    if (h.width <= 0 || h.height == 0 || h.height == INT32_MIN)
        return fail("the picture's size {} x {} is not valid", h.width, h.height);
    std::uint64_t width = static_cast<std::uint64_t>(h.width);
    std::uint64_t height = static_cast<std::uint64_t>(h.height < 0 ? -h.height : h.height);
    // Comes before the pixel buffer is allocated, so a size refused here costs no memory.
    if (auto size = check_decoded_size(width, height, max_bytes); !size) return std::unexpected(size.error());

    const bool indexed = h.bits == 1 || h.bits == 4 || h.bits == 8;
    const bool direct = h.bits == 16 || h.bits == 24 || h.bits == 32;
    if (!indexed && !direct) return fail("{} bits a pixel are not supported", h.bits);
    const bool masks_allowed = h.compression == kBitFields || h.compression == kAlphaBitFields;
    if (h.compression != kRgb && !(masks_allowed && (h.bits == 16 || h.bits == 32)))
        return fail("compressed BMP pictures (method {}) are not supported", h.compression);

    // Rows are padded to a multiple of 4 bytes: 3 pixels of 24 bits take 72 bits, so 12 bytes.
    const std::uint64_t stride = (width * h.bits + 31) / 32 * 4;
    // The offset is tested first so that the subtraction cannot wrap. Together the two tests keep
    // every row read below inside the input.
    if (h.pixel_offset > bytes.size() || stride * height > bytes.size() - h.pixel_offset)
        return fail("the data ends early");

    Palette palette;
    if (indexed) {
        auto p = read_palette(bytes, h);
        if (!p) return fail(p.error());
        palette = std::move(*p);
    }
    // A plain 32-bit file may keep alpha in its fourth byte, or nothing at all.
    const bool guess_alpha = h.bits == 32 && h.compression == kRgb && !h.alpha.mask;
    // Provisional: the byte is decoded as alpha, and opaque_if_alpha_unused settles after the last
    // row whether it was.
    if (guess_alpha) h.alpha = Channel(0xFF000000);
    default_masks(h);
    RgbaImage image{static_cast<std::uint32_t>(width), static_cast<std::uint32_t>(height), {}};
    image.pixels.resize(width * height * 4);
    for (std::uint64_t y = 0; y < height; ++y) {
        const std::uint8_t* row = bytes.data() + h.pixel_offset + y * stride;
        // A positive height means the bottom row is stored first: of 3 rows, stored row 0 goes to
        // output row 2.
        std::uint32_t out_y = static_cast<std::uint32_t>(h.height < 0 ? y : height - 1 - y);
        if (indexed) decode_indexed_row(row, image.width, h.bits, palette, image.at(0, out_y));
        else decode_masked_row(row, image.width, h.bits, h, image.at(0, out_y));
    }
    if (guess_alpha) opaque_if_alpha_unused(image);
    return image;
}

}  // namespace

Result<RgbaImage> decode_bmp(std::span<const std::uint8_t> bytes, std::uint64_t max_bytes) {
    return with_context(decode(bytes, max_bytes), "decoding the BMP picture");
}

}  // namespace kivo
