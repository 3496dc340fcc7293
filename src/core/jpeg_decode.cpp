#include <csetjmp>
#include <cstdio>

#include <jpeglib.h>
#include <jerror.h>

#include "core/decode_limit.hpp"
#include "core/image_codecs.hpp"
#include "core/jpeg_errors.hpp"

namespace kivo {
namespace {

// Warnings are let pass, except a file cut short: its missing rows would come out grey.
void on_message(j_common_ptr cinfo, int level) {
    if (level < 0 && cinfo->err->msg_code == JWRN_JPEG_EOF) cinfo->err->error_exit(cinfo);
}

// CMYK has no direct RGBA output; Adobe's files store the inks inverted.
void cmyk_to_rgba(std::uint8_t* row, std::uint32_t width, bool inverted) {
    for (std::uint32_t x = 0; x < width; ++x) {
        std::uint8_t* p = row + std::size_t(x) * 4;
        unsigned c = p[0], m = p[1], y = p[2], k = p[3];
        if (!inverted) c = 255 - c, m = 255 - m, y = 255 - y, k = 255 - k;
        p[0] = static_cast<std::uint8_t>(c * k / 255);
        p[1] = static_cast<std::uint8_t>(m * k / 255);
        p[2] = static_cast<std::uint8_t>(y * k / 255);
        p[3] = 255;
    }
}

// All libjpeg calls that may jump back live here, away from C++ objects with destructors.
bool run_decoder(jpeg_decompress_struct* cinfo, JpegErrors* errors, std::span<const std::uint8_t> bytes,
                 std::uint64_t max_bytes, RgbaImage* image, Error* limit_error) {
    if (setjmp(errors->jump)) return false;
    jpeg_mem_src(cinfo, bytes.data(), static_cast<unsigned long>(bytes.size()));
    jpeg_read_header(cinfo, TRUE);
    if (auto size = check_decoded_size(cinfo->image_width, cinfo->image_height, max_bytes); !size) {
        *limit_error = size.error().context("decoding the JPEG picture");
        return false;
    }
    bool cmyk = cinfo->jpeg_color_space == JCS_CMYK || cinfo->jpeg_color_space == JCS_YCCK;
    cinfo->out_color_space = cmyk ? JCS_CMYK : JCS_EXT_RGBA;
    jpeg_start_decompress(cinfo);
    image->width = cinfo->output_width;
    image->height = cinfo->output_height;
    image->pixels.resize(std::size_t(image->width) * image->height * 4);
    while (cinfo->output_scanline < cinfo->output_height) {
        JSAMPROW row = image->at(0, cinfo->output_scanline);
        jpeg_read_scanlines(cinfo, &row, 1);
        if (cmyk) cmyk_to_rgba(row, image->width, cinfo->saw_Adobe_marker);
    }
    jpeg_finish_decompress(cinfo);
    return true;
}

}  // namespace

Result<RgbaImage> decode_jpeg(std::span<const std::uint8_t> bytes, std::uint64_t max_bytes) {
    if (bytes.empty()) return fail("decoding the JPEG picture: no data");
    jpeg_decompress_struct cinfo{};
    JpegErrors errors{};
    cinfo.err = use_jpeg_errors(errors, on_message);
    jpeg_create_decompress(&cinfo);
    RgbaImage image;
    Error limit_error;
    bool ok = run_decoder(&cinfo, &errors, bytes, max_bytes, &image, &limit_error);
    jpeg_destroy_decompress(&cinfo);
    if (!limit_error.chain().empty()) return fail(std::move(limit_error));
    if (!ok) return fail("decoding the JPEG picture: {}", errors.message);
    return image;
}

}  // namespace kivo
