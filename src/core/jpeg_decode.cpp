#include <algorithm>
#include <climits>
#include <csetjmp>
#include <cstdio>

#include <jpeglib.h>
#include <jerror.h>

#include "core/decode_limit.hpp"
#include "core/image_codecs.hpp"
#include "core/jpeg_errors.hpp"

namespace kivo {
namespace {

// Warnings that mean data is missing or corrupt: libjpeg would fill in grey
// and carry on, and the damage would pass for a picture.
constexpr int kDamageWarnings[] = {
    JWRN_JPEG_EOF,    JWRN_HIT_MARKER,      JWRN_HUFF_BAD_CODE,  JWRN_ARITH_BAD_CODE,
    JWRN_MUST_RESYNC, JWRN_NOT_SEQUENTIAL,  JWRN_BOGUS_PROGRESSION,
};

// Other warnings (unknown JFIF revisions, stray bytes between segments, ...) are let pass.
void on_message(j_common_ptr cinfo, int level) {
    if (level >= 0) return;
    for (int code : kDamageWarnings)
        if (cinfo->err->msg_code == code) cinfo->err->error_exit(cinfo);
}

// A progressive file may repeat scans without end, each a pass over every
// coefficient; as libjpeg-turbo's own tools do, more than this is refused.
constexpr int kMaxScans = 500;

void count_scans(j_common_ptr cinfo) {
    auto* decompress = reinterpret_cast<j_decompress_ptr>(cinfo);
    if (decompress->input_scan_number <= kMaxScans) return;
    auto* errors = reinterpret_cast<JpegErrors*>(cinfo->err);
    std::snprintf(errors->message, sizeof errors->message, "the picture has more than %d scans", kMaxScans);
    std::longjmp(errors->jump, 1);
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
    jpeg_progress_mgr progress{.progress_monitor = count_scans};
    cinfo.progress = &progress;
    // Coefficients of a progressive file take up to twice the decoded picture
    // (four channels at 16 bits); beyond that libjpeg fails rather than grow.
    cinfo.mem->max_memory_to_use = static_cast<long>(std::min<std::uint64_t>(max_bytes, LONG_MAX / 4) * 2 + (16 << 20));
    RgbaImage image;
    Error limit_error;
    bool ok = run_decoder(&cinfo, &errors, bytes, max_bytes, &image, &limit_error);
    jpeg_destroy_decompress(&cinfo);
    if (!limit_error.chain().empty()) return fail(std::move(limit_error));
    if (!ok) return fail("decoding the JPEG picture: {}", errors.message);
    return image;
}

}  // namespace kivo
