#include "core/jpeg_writer.hpp"

#include <algorithm>
#include <cmath>
#include <csetjmp>
#include <cstdio>
#include <cstdlib>

#include <jpeglib.h>

namespace kivo {
namespace {

constexpr std::uint32_t kMaxJpegSide = 65500;  // JPEG_MAX_DIMENSION

struct JpegErrors {
    jpeg_error_mgr manager;
    std::jmp_buf jump;
    char message[JMSG_LENGTH_MAX];
};

void on_error(j_common_ptr cinfo) {
    auto* errors = reinterpret_cast<JpegErrors*>(cinfo->err);
    errors->manager.format_message(cinfo, errors->message);
    std::longjmp(errors->jump, 1);
}

void on_message(j_common_ptr, int) {}

std::uint8_t on_white(std::uint8_t colour, std::uint8_t alpha) {
    const float a = float(alpha) / 255.0f;
    const float value = std::round(float(colour) * a + (1.0f - a) * 255.0f);
    return static_cast<std::uint8_t>(std::clamp(value, 0.0f, 255.0f));
}

void flatten_row_on_white(const std::uint8_t* in, std::uint32_t width, std::uint8_t* out) {
    for (std::uint32_t x = 0; x < width; ++x, in += 4, out += 4) {
        for (int c = 0; c < 3; ++c) out[c] = on_white(in[c], in[3]);
        out[3] = 255;
    }
}

// libjpeg-turbo hands its output buffer over to us through `*buffer`.
struct MemoryBuffer {
    unsigned char* data = nullptr;
    unsigned long size = 0;
    ~MemoryBuffer() { std::free(data); }
};

// Every libjpeg call that may jump back lives here, away from C++ objects with destructors.
bool run_encoder(jpeg_compress_struct* cinfo, JpegErrors* errors, const RgbaImage& image, int quality,
                 std::uint8_t* scratch_row, MemoryBuffer* out) {
    if (setjmp(errors->jump)) return false;
    jpeg_mem_dest(cinfo, &out->data, &out->size);
    cinfo->image_width = image.width;
    cinfo->image_height = image.height;
    cinfo->input_components = 4;
    cinfo->in_color_space = JCS_EXT_RGBA;
    jpeg_set_defaults(cinfo);
    jpeg_set_quality(cinfo, quality, TRUE);
    jpeg_start_compress(cinfo, TRUE);
    while (cinfo->next_scanline < cinfo->image_height) {
        flatten_row_on_white(image.at(0, cinfo->next_scanline), image.width, scratch_row);
        JSAMPROW row = scratch_row;
        jpeg_write_scanlines(cinfo, &row, 1);
    }
    jpeg_finish_compress(cinfo);
    return true;
}

}  // namespace

Result<std::vector<std::uint8_t>> encode_jpeg(const RgbaImage& image, int quality) {
    if (image.empty()) return fail("cannot encode an empty picture as JPEG");
    if (image.pixels.size() != std::size_t(image.width) * image.height * 4)
        return fail("cannot encode a picture whose pixel buffer does not match {} x {}", image.width,
                    image.height);
    if (image.width > kMaxJpegSide || image.height > kMaxJpegSide)
        return fail("cannot encode a {} x {} picture as JPEG: a side may be at most {} pixels", image.width,
                    image.height, kMaxJpegSide);
    jpeg_compress_struct cinfo{};
    JpegErrors errors{};
    cinfo.err = jpeg_std_error(&errors.manager);
    errors.manager.error_exit = on_error;
    errors.manager.emit_message = on_message;
    jpeg_create_compress(&cinfo);
    std::vector<std::uint8_t> scratch_row(std::size_t(image.width) * 4);
    MemoryBuffer buffer;
    const bool ok = run_encoder(&cinfo, &errors, image, std::clamp(quality, 1, 100), scratch_row.data(), &buffer);
    jpeg_destroy_compress(&cinfo);
    if (!ok) return fail("encoding the JPEG picture: {}", errors.message);
    return std::vector<std::uint8_t>(buffer.data, buffer.data + buffer.size);
}

}  // namespace kivo
