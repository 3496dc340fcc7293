#include <algorithm>
#include <bit>
#include <cstring>
#include <optional>

#include "core/decode_limit.hpp"
#include "core/image_codecs.hpp"
#include "core/tiff_memory.hpp"

namespace kivo {
namespace {

std::string damaged(const TiffMemoryFile& file) {
    return file.error.empty() ? std::string("the data is damaged") : file.error;
}

void unpremultiply(std::span<std::uint8_t> pixels) {
    for (std::size_t i = 0; i < pixels.size(); i += 4) {
        unsigned a = pixels[i + 3];
        if (a == 0 || a == 255) continue;
        for (int c = 0; c < 3; ++c)
            pixels[i + c] = static_cast<std::uint8_t>(std::min(255u, (pixels[i + c] * 255u + a / 2) / a));
    }
}

enum class Alpha { None, Straight, Premultiplied };

// Rows libtiff hands over as they are stored: 8- or 16-bit unsigned samples,
// interleaved in strips, grey (black is zero) or RGB, with at most one alpha.
struct StoredRows {
    std::uint16_t bits;
    std::uint16_t colours;  // 1 for grey, 3 for RGB
    Alpha alpha;
    std::size_t samples() const { return colours + (alpha == Alpha::None ? 0 : 1); }
};

std::optional<StoredRows> stored_rows(TIFF* tiff) {
    std::uint16_t bits = 0, samples = 0, format = 0, planar = 0, photometric = 0, extra_count = 0;
    std::uint16_t* extra = nullptr;
    if (TIFFIsTiled(tiff) || !TIFFGetField(tiff, TIFFTAG_PHOTOMETRIC, &photometric) ||
        !TIFFGetFieldDefaulted(tiff, TIFFTAG_BITSPERSAMPLE, &bits) ||
        !TIFFGetFieldDefaulted(tiff, TIFFTAG_SAMPLESPERPIXEL, &samples) ||
        !TIFFGetFieldDefaulted(tiff, TIFFTAG_SAMPLEFORMAT, &format) ||
        !TIFFGetFieldDefaulted(tiff, TIFFTAG_PLANARCONFIG, &planar) ||
        !TIFFGetFieldDefaulted(tiff, TIFFTAG_EXTRASAMPLES, &extra_count, &extra))
        return std::nullopt;
    if ((bits != 8 && bits != 16) || format != SAMPLEFORMAT_UINT || planar != PLANARCONFIG_CONTIG) return std::nullopt;
    const std::uint16_t colours = photometric == PHOTOMETRIC_RGB ? 3 : photometric == PHOTOMETRIC_MINISBLACK ? 1 : 0;
    if (colours == 0 || samples != colours + extra_count || extra_count > 1) return std::nullopt;
    Alpha alpha = Alpha::None;
    if (extra_count == 1 && extra[0] == EXTRASAMPLE_UNASSALPHA) alpha = Alpha::Straight;
    else if (extra_count == 1 && extra[0] == EXTRASAMPLE_ASSOCALPHA) alpha = Alpha::Premultiplied;
    else if (extra_count == 1) return std::nullopt;
    return StoredRows{bits, colours, alpha};
}

// Reads the rows as stored, so straight alpha and the colour under clear
// pixels come through untouched; 16-bit samples are rounded to 8 bits.
bool read_rows(TIFF* tiff, const StoredRows& layout, RgbaImage& image) {
    const std::size_t samples = layout.samples();
    const std::size_t sample_bytes = layout.bits / 8;
    const std::size_t row_bytes = std::size_t(image.width) * samples * sample_bytes;
    if (TIFFScanlineSize64(tiff) != row_bytes) return false;
    std::vector<std::uint8_t> row(row_bytes);
    auto sample = [&](std::size_t index) -> std::uint8_t {
        if (sample_bytes == 1) return row[index];
        std::uint16_t wide;  // libtiff has already put it in host order
        std::memcpy(&wide, row.data() + index * 2, 2);
        return static_cast<std::uint8_t>((wide * 255u + 32767u) / 65535u);
    };
    for (std::uint32_t y = 0; y < image.height; ++y) {
        if (TIFFReadScanline(tiff, row.data(), y, 0) < 0) return false;
        std::uint8_t* out = image.at(0, y);
        for (std::uint32_t x = 0; x < image.width; ++x, out += 4) {
            const std::size_t first = std::size_t(x) * samples;
            for (int c = 0; c < 3; ++c) out[c] = sample(first + (layout.colours == 3 ? c : 0));
            out[3] = layout.alpha == Alpha::None ? 255 : sample(first + layout.colours);
        }
        if (layout.alpha == Alpha::Premultiplied) unpremultiply({image.at(0, y), std::size_t(image.width) * 4});
    }
    return true;
}

// Any other layout (palettes, tiles, YCbCr, ...) through libtiff's RGBA
// interface, as stored: the orientation is applied afterwards, for all eight
// values alike. That interface premultiplies colour with alpha, but not grey.
bool read_through_rgba_interface(TIFF* tiff, RgbaImage& image) {
    // ABGR words in host order are R, G, B, A bytes on a little-endian machine.
    static_assert(std::endian::native == std::endian::little);
    std::uint16_t photometric = 0;
    TIFFGetFieldDefaulted(tiff, TIFFTAG_PHOTOMETRIC, &photometric);
    TIFFSetField(tiff, TIFFTAG_ORIENTATION, ORIENTATION_TOPLEFT);
    if (!TIFFReadRGBAImageOriented(tiff, image.width, image.height,
                                   reinterpret_cast<std::uint32_t*>(image.pixels.data()), ORIENTATION_TOPLEFT, 1))
        return false;
    if (photometric != PHOTOMETRIC_MINISBLACK && photometric != PHOTOMETRIC_MINISWHITE) unpremultiply(image.pixels);
    return true;
}

// The stored picture turned upright. Orientations 5 to 8 store the picture's
// columns as rows, so width and height swap.
RgbaImage upright(const RgbaImage& stored, std::uint16_t orientation) {
    if (orientation <= ORIENTATION_TOPLEFT || orientation > ORIENTATION_LEFTBOT) return stored;
    const bool transposed = orientation >= ORIENTATION_LEFTTOP;
    RgbaImage out{transposed ? stored.height : stored.width, transposed ? stored.width : stored.height, {}};
    out.pixels.resize(stored.pixels.size());
    // Whether the output's x and y run against the stored columns and rows they come from.
    const bool flip_x = orientation == ORIENTATION_TOPRIGHT || orientation == ORIENTATION_BOTRIGHT ||
                        orientation == ORIENTATION_RIGHTTOP || orientation == ORIENTATION_RIGHTBOT;
    const bool flip_y = orientation == ORIENTATION_BOTRIGHT || orientation == ORIENTATION_BOTLEFT ||
                        orientation == ORIENTATION_RIGHTBOT || orientation == ORIENTATION_LEFTBOT;
    for (std::uint32_t y = 0; y < out.height; ++y)
        for (std::uint32_t x = 0; x < out.width; ++x) {
            const std::uint32_t u = flip_x ? out.width - 1 - x : x;
            const std::uint32_t v = flip_y ? out.height - 1 - y : y;
            std::memcpy(out.at(x, y), transposed ? stored.at(v, u) : stored.at(u, v), 4);
        }
    return out;
}

}  // namespace

Result<RgbaImage> decode_tiff(std::span<const std::uint8_t> bytes, std::uint64_t max_bytes) {
    // Room for a strip buffer beside pictures that are tiny by the limit.
    TiffMemoryFile file{.input = bytes, .max_allocation = std::max<std::uint64_t>(max_bytes, 16u << 20)};
    TiffHandle tiff = open_tiff(file);
    if (!tiff) return fail("decoding the TIFF picture: {}", damaged(file));
    std::uint32_t width = 0, height = 0;
    if (!TIFFGetField(tiff.get(), TIFFTAG_IMAGEWIDTH, &width) ||
        !TIFFGetField(tiff.get(), TIFFTAG_IMAGELENGTH, &height))
        return fail("decoding the TIFF picture: the picture's size is missing");
    if (auto size = check_decoded_size(width, height, max_bytes); !size)
        return fail(size.error().context("decoding the TIFF picture"));
    std::uint16_t orientation = ORIENTATION_TOPLEFT;
    TIFFGetFieldDefaulted(tiff.get(), TIFFTAG_ORIENTATION, &orientation);
    const auto layout = stored_rows(tiff.get());
    char reason[1024] = "";
    if (!layout && !TIFFRGBAImageOK(tiff.get(), reason)) return fail("decoding the TIFF picture: {}", reason);
    RgbaImage image{width, height, {}};
    image.pixels.resize(std::size_t(width) * height * 4);
    const bool read = layout ? read_rows(tiff.get(), *layout, image) : read_through_rgba_interface(tiff.get(), image);
    if (!read) return fail("decoding the TIFF picture: {}", damaged(file));
    if (orientation == ORIENTATION_TOPLEFT) return image;
    return upright(image, orientation);
}

}  // namespace kivo
