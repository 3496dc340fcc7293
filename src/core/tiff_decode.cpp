#include <tiffio.h>

#include <algorithm>
#include <bit>
#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <memory>

#include "core/decode_limit.hpp"
#include "core/image_codecs.hpp"

namespace kivo {
namespace {

struct MemoryFile {
    std::span<const std::uint8_t> bytes;
    std::uint64_t offset = 0;
    std::string error;  // the first error libtiff reported
};

tmsize_t read_proc(thandle_t handle, void* out, tmsize_t size) {
    auto* file = static_cast<MemoryFile*>(handle);
    if (size <= 0 || file->offset >= file->bytes.size()) return 0;
    std::uint64_t n = std::min<std::uint64_t>(static_cast<std::uint64_t>(size), file->bytes.size() - file->offset);
    std::memcpy(out, file->bytes.data() + file->offset, n);
    file->offset += n;
    return static_cast<tmsize_t>(n);
}

tmsize_t write_proc(thandle_t, void*, tmsize_t) { return -1; }

toff_t seek_proc(thandle_t handle, toff_t offset, int whence) {
    auto* file = static_cast<MemoryFile*>(handle);
    std::uint64_t base = whence == SEEK_CUR ? file->offset : whence == SEEK_END ? file->bytes.size() : 0;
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

// libtiff hands out premultiplied pixels whenever the picture has alpha.
void unpremultiply(std::vector<std::uint8_t>& pixels) {
    for (std::size_t i = 0; i < pixels.size(); i += 4) {
        unsigned a = pixels[i + 3];
        if (a == 0 || a == 255) continue;
        for (int c = 0; c < 3; ++c)
            pixels[i + c] = static_cast<std::uint8_t>(std::min(255u, (pixels[i + c] * 255u + a / 2) / a));
    }
}

std::string damaged(const MemoryFile& file) {
    return file.error.empty() ? std::string("the data is damaged") : file.error;
}

}  // namespace

Result<RgbaImage> decode_tiff(std::span<const std::uint8_t> bytes, std::uint64_t max_bytes) {
    MemoryFile file{bytes};
    TIFFOpenOptions* options = TIFFOpenOptionsAlloc();
    TIFFOpenOptionsSetErrorHandlerExtR(options, on_error, &file);
    TIFFOpenOptionsSetWarningHandlerExtR(options, on_warning, &file);
    std::unique_ptr<TIFF, TiffCloser> tiff(TIFFClientOpenExt("memory", "rm", &file, read_proc, write_proc,
                                                             seek_proc, close_proc, size_proc, map_proc,
                                                             unmap_proc, options));
    TIFFOpenOptionsFree(options);
    if (!tiff) return fail("decoding the TIFF picture: {}", damaged(file));
    std::uint32_t width = 0, height = 0;
    if (!TIFFGetField(tiff.get(), TIFFTAG_IMAGEWIDTH, &width) ||
        !TIFFGetField(tiff.get(), TIFFTAG_IMAGELENGTH, &height))
        return fail("decoding the TIFF picture: the picture's size is missing");
    if (auto size = check_decoded_size(width, height, max_bytes); !size) return fail(size.error().context("decoding the TIFF picture"));
    char reason[1024] = "";
    if (!TIFFRGBAImageOK(tiff.get(), reason)) return fail("decoding the TIFF picture: {}", reason);
    RgbaImage image{width, height, {}};
    image.pixels.resize(std::size_t(width) * height * 4);
    // ABGR words in host order are R, G, B, A bytes on a little-endian machine.
    static_assert(std::endian::native == std::endian::little);
    if (!TIFFReadRGBAImageOriented(tiff.get(), width, height, reinterpret_cast<std::uint32_t*>(image.pixels.data()),
                                   ORIENTATION_TOPLEFT, 1))
        return fail("decoding the TIFF picture: {}", damaged(file));
    unpremultiply(image.pixels);
    return image;
}

}  // namespace kivo
