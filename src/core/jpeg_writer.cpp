/*
 * Encodes an RGBA picture as JPEG by handing libjpeg one row at a time, each flattened on white
 * into a scratch row first. libjpeg writes through three callbacks into a reused buffer, and the
 * finished bytes are copied out so that the buffer can be given back. A fatal error jumps to the
 * setjmp in run_encoder, so encode_jpeg owns the objects with destructors and passes down
 * pointers.
 */
#include "core/jpeg_writer.hpp"

#include <algorithm>
#include <cmath>
#include <csetjmp>
#include <cstdio>

#include <jpeglib.h>

#include "core/encoder_input.hpp"
#include "core/jpeg_errors.hpp"
#include "core/kept_buffers.hpp"

namespace kivo {
namespace {

constexpr std::uint32_t kMaxJpegSide = 65500;  // JPEG_MAX_DIMENSION

// Drops warnings and traces, where libjpeg's standard handler would print to stderr.
void on_message(j_common_ptr, int) {}

std::uint8_t on_white(std::uint8_t colour, std::uint8_t alpha) {
    const float a = float(alpha) / 255.0f;
    // Alpha 255 keeps the colour and alpha 0 gives 255 whatever the colour was. Black at alpha 128
    // becomes 127.
    const float value = std::round(float(colour) * a + (1.0f - a) * 255.0f);
    return static_cast<std::uint8_t>(std::clamp(value, 0.0f, 255.0f));
}

void flatten_row_on_white(const std::uint8_t* in, std::uint32_t width, std::uint8_t* out) {
    for (std::uint32_t x = 0; x < width; ++x, in += 4, out += 4) {
        for (int c = 0; c < 3; ++c) out[c] = on_white(in[c], in[3]);
        out[3] = 255;
    }
}

// Compressed bytes go straight into a kept buffer that grows as libjpeg
// fills it; the finished stream is copied out at its own size.
struct VectorDestination {
    jpeg_destination_mgr manager;
    KeptBytes bytes;
};

constexpr std::size_t kFirstBufferBytes = 64 * 1024;

// Has to follow each resize, since growing may move the storage and leave libjpeg with a stale
// pointer.
void point_at_free_space(VectorDestination* dest, std::size_t used) {
    dest->manager.next_output_byte = dest->bytes.data() + used;
    dest->manager.free_in_buffer = dest->bytes.size() - used;
}

void init_destination(j_compress_ptr cinfo) {
    auto* dest = static_cast<VectorDestination*>(cinfo->client_data);
    // All the room a kept buffer has is used before it grows.
    dest->bytes.resize(std::max(kFirstBufferBytes, dest->bytes.capacity()));
    point_at_free_space(dest, 0);
}

// Called when the buffer is full: all of it is used.
boolean grow_destination(j_compress_ptr cinfo) {
    auto* dest = static_cast<VectorDestination*>(cinfo->client_data);
    // The full size is taken instead of subtracting free_in_buffer, which libjpeg need not have
    // brought up to date at this call. A full 64 KiB buffer becomes 128 KiB with the second half
    // free.
    const std::size_t used = dest->bytes.size();
    dest->bytes.resize(used * 2);
    point_at_free_space(dest, used);
    // FALSE would tell libjpeg to suspend the compression.
    return TRUE;
}

void term_destination(j_compress_ptr cinfo) {
    auto* dest = static_cast<VectorDestination*>(cinfo->client_data);
    // Cuts off the unwritten tail: 128 KiB with 28 KiB free ends as 100 KiB.
    dest->bytes.resize(dest->bytes.size() - dest->manager.free_in_buffer);
}

// Every libjpeg call that may jump back lives here, away from C++ objects with destructors.
bool run_encoder(jpeg_compress_struct* cinfo, JpegErrors* errors, const RgbaImage& image, int quality,
                 std::uint8_t* scratch_row) {
    if (setjmp(errors->jump)) return false;
    cinfo->image_width = image.width;
    cinfo->image_height = image.height;
    cinfo->input_components = 4;
    cinfo->in_color_space = JCS_EXT_RGBA;
    // The defaults depend on in_color_space, so the input fields are set before this call, and the
    // quality after it because the defaults include their own quantisation tables.
    jpeg_set_defaults(cinfo);
    jpeg_set_quality(cinfo, quality, TRUE);
    jpeg_start_compress(cinfo, TRUE);
    // jpeg_write_scanlines advances next_scanline, which both ends the loop and selects the row.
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
    if (auto input = check_encoder_input(image, "JPEG", kMaxJpegSide); !input) return fail(std::move(input.error()));
    jpeg_compress_struct cinfo{};
    JpegErrors errors{};
    cinfo.err = use_jpeg_errors(errors, on_message);
    jpeg_create_compress(&cinfo);
    VectorDestination destination{};
    destination.bytes = encode_buffers().take(kFirstBufferBytes);
    destination.manager.init_destination = init_destination;
    destination.manager.empty_output_buffer = grow_destination;
    destination.manager.term_destination = term_destination;
    cinfo.dest = &destination.manager;
    cinfo.client_data = &destination;
    // Allocated here because a jump out of run_encoder would skip the destructor of a vector
    // living there.
    std::vector<std::uint8_t> scratch_row(std::size_t(image.width) * 4);
    const bool ok = run_encoder(&cinfo, &errors, image, std::clamp(quality, 1, 100), scratch_row.data());
    jpeg_destroy_compress(&cinfo);
    std::vector<std::uint8_t> stream;
    // The buffer is trimmed to the stream's length by term_destination, which runs in
    // jpeg_finish_compress, so its size means something only after success.
    if (ok) stream.assign(destination.bytes.begin(), destination.bytes.end());
    encode_buffers().give_back(std::move(destination.bytes));
    if (!ok) return fail("encoding the JPEG picture: {}", errors.message);
    return stream;
}

}  // namespace kivo
