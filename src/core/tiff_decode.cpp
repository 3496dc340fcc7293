#include <algorithm>
#include <bit>
#include <cstring>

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

// How a file's rows can be read as they are stored.
enum class RowLayout {
    Other,           // left to libtiff's RGBA interface
    Rgb,             // 8-bit R, G, B
    StraightRgba,    // 8-bit R, G, B, A with unassociated alpha
    PremultipliedRgba,  // 8-bit R, G, B, A with associated alpha
};

RowLayout row_layout(TIFF* tiff) {
    std::uint16_t bits = 0, samples = 0, format = 0, planar = 0, orientation = 0, photometric = 0;
    std::uint16_t extra_count = 0;
    std::uint16_t* extra = nullptr;
    if (TIFFIsTiled(tiff) || !TIFFGetField(tiff, TIFFTAG_PHOTOMETRIC, &photometric) ||
        !TIFFGetFieldDefaulted(tiff, TIFFTAG_BITSPERSAMPLE, &bits) ||
        !TIFFGetFieldDefaulted(tiff, TIFFTAG_SAMPLESPERPIXEL, &samples) ||
        !TIFFGetFieldDefaulted(tiff, TIFFTAG_SAMPLEFORMAT, &format) ||
        !TIFFGetFieldDefaulted(tiff, TIFFTAG_PLANARCONFIG, &planar) ||
        !TIFFGetFieldDefaulted(tiff, TIFFTAG_ORIENTATION, &orientation) ||
        !TIFFGetFieldDefaulted(tiff, TIFFTAG_EXTRASAMPLES, &extra_count, &extra))
        return RowLayout::Other;
    if (photometric != PHOTOMETRIC_RGB || bits != 8 || format != SAMPLEFORMAT_UINT ||
        planar != PLANARCONFIG_CONTIG || orientation != ORIENTATION_TOPLEFT)
        return RowLayout::Other;
    if (samples == 3 && extra_count == 0) return RowLayout::Rgb;
    if (samples != 4 || extra_count != 1) return RowLayout::Other;
    if (extra[0] == EXTRASAMPLE_UNASSALPHA) return RowLayout::StraightRgba;
    if (extra[0] == EXTRASAMPLE_ASSOCALPHA) return RowLayout::PremultipliedRgba;
    return RowLayout::Other;
}

// Reads the rows as stored, so straight alpha and the colour under clear
// pixels come through untouched.
bool read_rows(TIFF* tiff, RowLayout layout, RgbaImage& image) {
    const std::size_t samples = layout == RowLayout::Rgb ? 3 : 4;
    const std::size_t row_bytes = std::size_t(image.width) * samples;
    if (TIFFScanlineSize64(tiff) != row_bytes) return false;
    std::vector<std::uint8_t> row(row_bytes);
    for (std::uint32_t y = 0; y < image.height; ++y) {
        if (TIFFReadScanline(tiff, row.data(), y, 0) < 0) return false;
        std::uint8_t* out = image.at(0, y);
        if (samples == 4) {
            std::memcpy(out, row.data(), row_bytes);
            if (layout == RowLayout::PremultipliedRgba) unpremultiply({out, row_bytes});
            continue;
        }
        for (std::uint32_t x = 0; x < image.width; ++x) {
            std::memcpy(out + std::size_t(x) * 4, row.data() + std::size_t(x) * 3, 3);
            out[std::size_t(x) * 4 + 3] = 255;
        }
    }
    return true;
}

// Any other layout (palettes, grey, 16 bits, tiles, YCbCr, ...) through
// libtiff's RGBA interface, which premultiplies whenever there is alpha.
bool read_through_rgba_interface(TIFF* tiff, RgbaImage& image) {
    // ABGR words in host order are R, G, B, A bytes on a little-endian machine.
    static_assert(std::endian::native == std::endian::little);
    if (!TIFFReadRGBAImageOriented(tiff, image.width, image.height,
                                   reinterpret_cast<std::uint32_t*>(image.pixels.data()), ORIENTATION_TOPLEFT, 1))
        return false;
    unpremultiply(image.pixels);
    return true;
}

}  // namespace

Result<RgbaImage> decode_tiff(std::span<const std::uint8_t> bytes, std::uint64_t max_bytes) {
    TiffMemoryFile file{.input = bytes};
    TiffHandle tiff = open_tiff(file);
    if (!tiff) return fail("decoding the TIFF picture: {}", damaged(file));
    std::uint32_t width = 0, height = 0;
    if (!TIFFGetField(tiff.get(), TIFFTAG_IMAGEWIDTH, &width) ||
        !TIFFGetField(tiff.get(), TIFFTAG_IMAGELENGTH, &height))
        return fail("decoding the TIFF picture: the picture's size is missing");
    if (auto size = check_decoded_size(width, height, max_bytes); !size) return fail(size.error().context("decoding the TIFF picture"));
    const RowLayout layout = row_layout(tiff.get());
    char reason[1024] = "";
    if (layout == RowLayout::Other && !TIFFRGBAImageOK(tiff.get(), reason))
        return fail("decoding the TIFF picture: {}", reason);
    RgbaImage image{width, height, {}};
    image.pixels.resize(std::size_t(width) * height * 4);
    const bool read = layout == RowLayout::Other ? read_through_rgba_interface(tiff.get(), image)
                                                 : read_rows(tiff.get(), layout, image);
    if (!read) return fail("decoding the TIFF picture: {}", damaged(file));
    return image;
}

}  // namespace kivo
