#include "core/tiff_writer.hpp"

#include <tiffio.h>

#include <algorithm>
#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <memory>

namespace kivo {
namespace {

// Classic TIFF addresses its data with 32-bit offsets.
constexpr std::uint64_t kMaxTiffBytes = 0xFFFFFFFFu;

// A growable file in memory; libtiff seeks back to patch offsets and may read
// what it wrote.
struct MemoryFile {
    std::vector<std::uint8_t> bytes;
    std::uint64_t offset = 0;
    std::string error;  // the first error libtiff reported
    bool too_big = false;
};

tmsize_t read_proc(thandle_t handle, void* out, tmsize_t size) {
    auto* file = static_cast<MemoryFile*>(handle);
    if (size <= 0 || file->offset >= file->bytes.size()) return 0;
    const std::uint64_t n = std::min<std::uint64_t>(std::uint64_t(size), file->bytes.size() - file->offset);
    std::memcpy(out, file->bytes.data() + file->offset, n);
    file->offset += n;
    return tmsize_t(n);
}

tmsize_t write_proc(thandle_t handle, void* data, tmsize_t size) {
    auto* file = static_cast<MemoryFile*>(handle);
    if (size < 0) return -1;
    const std::uint64_t end = file->offset + std::uint64_t(size);
    if (end > kMaxTiffBytes) {
        file->too_big = true;
        return -1;
    }
    if (end > file->bytes.size()) file->bytes.resize(end);
    std::memcpy(file->bytes.data() + file->offset, data, std::size_t(size));
    file->offset = end;
    return size;
}

toff_t seek_proc(thandle_t handle, toff_t offset, int whence) {
    auto* file = static_cast<MemoryFile*>(handle);
    const std::uint64_t base = whence == SEEK_CUR ? file->offset : whence == SEEK_END ? file->bytes.size() : 0;
    file->offset = base + offset;
    return file->offset;
}

int close_proc(thandle_t) { return 0; }
toff_t size_proc(thandle_t handle) { return static_cast<MemoryFile*>(handle)->bytes.size(); }
int map_proc(thandle_t, void**, toff_t*) { return 0; }
void unmap_proc(thandle_t, void*, toff_t) {}

int on_error(TIFF*, void* user, const char*, const char* format, va_list args) {
    auto* file = static_cast<MemoryFile*>(user);
    if (file->error.empty()) {
        char text[512];
        std::vsnprintf(text, sizeof text, format, args);
        file->error = text;
    }
    return 1;
}

int on_warning(TIFF*, void*, const char*, const char*, va_list) { return 1; }

struct TiffCloser {
    void operator()(TIFF* tiff) const { TIFFClose(tiff); }
};

std::string cause(const MemoryFile& file) {
    if (file.too_big) return "the file would exceed 4 GiB";
    return file.error.empty() ? "the encoder failed" : file.error;
}

bool set_fields(TIFF* tiff, const RgbaImage& image) {
    const std::uint16_t extra[] = {EXTRASAMPLE_UNASSALPHA};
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
    if (image.empty()) return fail("cannot encode an empty picture as TIFF");
    if (image.pixels.size() != std::size_t(image.width) * image.height * 4)
        return fail("cannot encode a picture whose pixel buffer does not match {} x {}", image.width,
                    image.height);
    MemoryFile file;
    TIFFOpenOptions* open_options = TIFFOpenOptionsAlloc();
    TIFFOpenOptionsSetErrorHandlerExtR(open_options, on_error, &file);
    TIFFOpenOptionsSetWarningHandlerExtR(open_options, on_warning, &file);
    std::unique_ptr<TIFF, TiffCloser> tiff(TIFFClientOpenExt("memory", "w", &file, read_proc, write_proc, seek_proc,
                                                             close_proc, size_proc, map_proc, unmap_proc,
                                                             open_options));
    TIFFOpenOptionsFree(open_options);
    if (!tiff) return fail("encoding the TIFF picture: {}", cause(file));
    if (!set_fields(tiff.get(), image)) return fail("encoding the TIFF picture: {}", cause(file));

    // The predictor rewrites the row it is given in place, so it gets a copy.
    std::vector<std::uint8_t> row(std::size_t(image.width) * 4);
    for (std::uint32_t y = 0; y < image.height; ++y) {
        std::memcpy(row.data(), image.at(0, y), row.size());
        if (TIFFWriteScanline(tiff.get(), row.data(), y, 0) < 0)
            return fail("encoding the TIFF picture: {}", cause(file));
    }
    if (!TIFFFlush(tiff.get())) return fail("encoding the TIFF picture: {}", cause(file));
    tiff.reset();
    if (file.too_big || !file.error.empty()) return fail("encoding the TIFF picture: {}", cause(file));
    return std::move(file.bytes);
}

}  // namespace kivo
