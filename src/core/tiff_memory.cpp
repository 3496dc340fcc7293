/*
 * Presents a TiffMemoryFile to libtiff as a file, through callbacks that get the struct as their
 * handle or user data. Reads, writes and seeks share its one offset, and the writable flag decides
 * which buffer they see. Failures stay behind in the struct for the caller to turn into a message.
 * libtiff keeps a pointer to the struct, so it must not move or die before the handle is closed.
 */
#include "core/tiff_memory.hpp"

#include <algorithm>
#include <cstdarg>
#include <cstdio>
#include <cstring>

namespace kivo {
namespace {

// Classic TIFF addresses its data with 32-bit offsets.
constexpr std::uint64_t kMaxTiffBytes = 0xFFFFFFFFu;

std::span<const std::uint8_t> contents(const TiffMemoryFile& file) {
    return file.writable ? std::span<const std::uint8_t>(file.output) : file.input;
}

tmsize_t read_proc(thandle_t handle, void* out, tmsize_t size) {
    auto* file = static_cast<TiffMemoryFile*>(handle);
    const auto bytes = contents(*file);
    // A position at or past the end reads as end of file; this also keeps the subtraction below
    // from wrapping.
    if (size <= 0 || file->offset >= bytes.size()) return 0;
    const std::uint64_t n = std::min<std::uint64_t>(std::uint64_t(size), bytes.size() - file->offset);
    std::memcpy(out, bytes.data() + file->offset, n);
    file->offset += n;
    return tmsize_t(n);
}

tmsize_t write_proc(thandle_t handle, void* data, tmsize_t size) {
    auto* file = static_cast<TiffMemoryFile*>(handle);
    if (!file->writable || size < 0) return -1;
    const std::uint64_t end = file->offset + std::uint64_t(size);
    if (end > kMaxTiffBytes) {
        file->too_big = true;
        return -1;
    }
    // Grows only when the write passes the end: with 100 bytes held, 10 bytes at offset 8 leave
    // the size alone, and at offset 95 they make it 105. A gap left by a seek is filled with
    // zeros.
    if (end > file->output.size()) file->output.resize(end);
    std::memcpy(file->output.data() + file->offset, data, std::size_t(size));
    file->offset = end;
    return size;
}

toff_t seek_proc(thandle_t handle, toff_t offset, int whence) {
    auto* file = static_cast<TiffMemoryFile*>(handle);
    const std::uint64_t base = whence == SEEK_CUR ? file->offset : whence == SEEK_END ? contents(*file).size() : 0;
    file->offset = base + offset;
    return file->offset;
}

int close_proc(thandle_t) { return 0; }
toff_t size_proc(thandle_t handle) { return contents(*static_cast<TiffMemoryFile*>(handle)).size(); }
// Zero means the file cannot be mapped, so libtiff goes through read_proc().
int map_proc(thandle_t, void**, toff_t*) { return 0; }
void unmap_proc(thandle_t, void*, toff_t) {}

int on_error(TIFF*, void* user, const char*, const char* format, va_list args) {
    auto* file = static_cast<TiffMemoryFile*>(user);
    if (file->error.empty()) {
        char text[512];
        std::vsnprintf(text, sizeof text, format, args);
        file->error = text;
    }
    // Nonzero marks the message as handled, which keeps libtiff from passing it on to its global
    // handler.
    return 1;
}

int on_warning(TIFF*, void*, const char*, const char*, va_list) { return 1; }

}  // namespace

TiffHandle open_tiff(TiffMemoryFile& file) {
    TIFFOpenOptions* options = TIFFOpenOptionsAlloc();
    TIFFOpenOptionsSetErrorHandlerExtR(options, on_error, &file);
    TIFFOpenOptionsSetWarningHandlerExtR(options, on_warning, &file);
    if (file.max_allocation > 0)
        TIFFOpenOptionsSetMaxSingleMemAlloc(options, tmsize_t(std::min<std::uint64_t>(file.max_allocation, INT64_MAX)));
    TiffHandle tiff(TIFFClientOpenExt("memory", file.writable ? "w" : "rm", &file, read_proc, write_proc,
                                      seek_proc, close_proc, size_proc, map_proc, unmap_proc, options));
    TIFFOpenOptionsFree(options);
    return tiff;
}

}  // namespace kivo
