/*
 * Encodes a picture by setting the tags, writing it row by row into a growing memory file, then
 * flushing and closing the handle before the bytes are moved out. The memory file is declared
 * before the handle, so on an early return the handle closes while its file still exists. Every
 * libtiff failure ends in the same message, with cause() supplying the detail.
 */
#include "core/tiff_writer.hpp"

#include <cstring>

#include "core/encoder_input.hpp"
#include "core/tiff_memory.hpp"

namespace kivo {
namespace {

std::string cause(const TiffMemoryFile& file) {
    // Asked first because a libtiff message about the refused write would not name the size limit.
    if (file.too_big) return "the file would exceed 4 GiB";
    return file.error.empty() ? "the encoder failed" : file.error;
}

bool set_fields(TIFF* tiff, const RgbaImage& image) {
    const std::uint16_t extra[] = {EXTRASAMPLE_UNASSALPHA};
    // The order matters: the predictor tag is known only once LZW is chosen, and the default strip
    // size is computed from the width, bits and samples already set.
    return TIFFSetField(tiff, TIFFTAG_IMAGEWIDTH, image.width) && TIFFSetField(tiff, TIFFTAG_IMAGELENGTH, image.height) &&
           TIFFSetField(tiff, TIFFTAG_BITSPERSAMPLE, 8) && TIFFSetField(tiff, TIFFTAG_SAMPLESPERPIXEL, 4) &&
           TIFFSetField(tiff, TIFFTAG_EXTRASAMPLES, 1, extra) &&
           TIFFSetField(tiff, TIFFTAG_PHOTOMETRIC, PHOTOMETRIC_RGB) &&
           TIFFSetField(tiff, TIFFTAG_PLANARCONFIG, PLANARCONFIG_CONTIG) &&
           TIFFSetField(tiff, TIFFTAG_ORIENTATION, ORIENTATION_TOPLEFT) &&
           TIFFSetField(tiff, TIFFTAG_COMPRESSION, COMPRESSION_LZW) &&
           TIFFSetField(tiff, TIFFTAG_PREDICTOR, PREDICTOR_HORIZONTAL) &&
           TIFFSetField(tiff, TIFFTAG_ROWSPERSTRIP, TIFFDefaultStripSize(tiff, 0));
}

}  // namespace

Result<std::vector<std::uint8_t>> encode_tiff(const RgbaImage& image) {
    if (auto input = check_encoder_input(image, "TIFF"); !input) return fail(std::move(input.error()));
    TiffMemoryFile file{.writable = true};
    TiffHandle tiff = open_tiff(file);
    if (!tiff) return fail("encoding the TIFF picture: {}", cause(file));
    if (!set_fields(tiff.get(), image)) return fail("encoding the TIFF picture: {}", cause(file));

    // The predictor rewrites the row it is given in place, so it gets a copy.
    std::vector<std::uint8_t> row(std::size_t(image.width) * 4);
    for (std::uint32_t y = 0; y < image.height; ++y) {
        std::memcpy(row.data(), image.at(0, y), row.size());
        if (TIFFWriteScanline(tiff.get(), row.data(), y, 0) < 0)
            return fail("encoding the TIFF picture: {}", cause(file));
    }
    // Flushed by hand because closing returns no result.
    if (!TIFFFlush(tiff.get())) return fail("encoding the TIFF picture: {}", cause(file));
    // Closing can still write or report an error, so the file is checked again afterwards and only
    // then given away.
    tiff.reset();
    if (file.too_big || !file.error.empty()) return fail("encoding the TIFF picture: {}", cause(file));
    return std::move(file.output);
}

}  // namespace kivo
