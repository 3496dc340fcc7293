#include <png.h>

#include <algorithm>
#include <csetjmp>
#include <cstring>

#include "core/decode_limit.hpp"
#include "core/image.hpp"
#include "core/png_rows.hpp"

namespace kivo {
namespace {

// libpng reports errors by calling back; the message is kept here and the
// call unwinds to the setjmp of the operation.
struct PngErrors {
    std::string message;
};

void on_error(png_structp png, png_const_charp message) {
    auto* errors = static_cast<PngErrors*>(png_get_error_ptr(png));
    errors->message = message;
    png_longjmp(png, 1);
}

void on_warning(png_structp, png_const_charp) {}

struct ReadCursor {
    std::span<const std::uint8_t> bytes;
    std::size_t offset = 0;
};

void read_from_memory(png_structp png, png_bytep out, png_size_t length) {
    auto* cursor = static_cast<ReadCursor*>(png_get_io_ptr(png));
    if (cursor->bytes.size() - cursor->offset < length) png_error(png, "the data ends early");
    std::memcpy(out, cursor->bytes.data() + cursor->offset, length);
    cursor->offset += length;
}

// libpng's two structs for one read, destroyed together.
class PngReader {
public:
    explicit PngReader(PngErrors* errors)
        : png_(png_create_read_struct(PNG_LIBPNG_VER_STRING, errors, on_error, on_warning)),
          info_(png_ ? png_create_info_struct(png_) : nullptr) {}
    ~PngReader() { png_destroy_read_struct(&png_, &info_, nullptr); }
    PngReader(const PngReader&) = delete;
    PngReader& operator=(const PngReader&) = delete;
    bool ok() const { return png_ && info_; }
    png_structp png() const { return png_; }
    png_infop info() const { return info_; }

private:
    png_structp png_;
    png_infop info_;
};

bool read_header(png_structp png, png_infop info, ReadCursor* cursor, png_uint_32* width,
                 png_uint_32* height) {
    if (setjmp(png_jmpbuf(png))) return false;
    png_set_read_fn(png, cursor, read_from_memory);
    // The decoded size is checked by us; libpng's own limit only gets in the way.
    png_set_user_limits(png, 0x7fffffff, 0x7fffffff);
    png_read_info(png, info);
    *width = png_get_image_width(png, info);
    *height = png_get_image_height(png, info);
    return true;
}

// Every colour type and depth becomes 8-bit RGBA. Called under the caller's setjmp.
void read_as_rgba(png_structp png, png_infop info, std::uint32_t width) {
    png_set_expand(png);
    png_set_strip_16(png);
    png_set_gray_to_rgb(png);
    png_set_add_alpha(png, 0xFF, PNG_FILLER_AFTER);
    png_set_interlace_handling(png);
    png_read_update_info(png, info);
    if (png_get_rowbytes(png, info) != std::size_t(width) * 4) png_error(png, "unexpected row layout after conversion");
}

bool read_pixels(png_structp png, png_infop info, RgbaImage* image, png_bytepp rows) {
    if (setjmp(png_jmpbuf(png))) return false;
    read_as_rgba(png, info, image->width);
    png_read_image(png, rows);
    png_read_end(png, nullptr);
    return true;
}

bool is_interlaced(png_structp png, png_infop info) { return png_get_interlace_type(png, info) != PNG_INTERLACE_NONE; }

// Reads the rows one at a time through `row` into `sink`, while it wants them.
// `row` is the caller's: nothing in this frame is left to destroy on a longjmp.
bool read_rows(png_structp png, png_infop info, std::uint32_t width, std::uint32_t height, std::uint8_t* row,
               const RowSink& sink) {
    if (setjmp(png_jmpbuf(png))) return false;
    read_as_rgba(png, info, width);
    for (std::uint32_t y = 0; y < height; ++y) {
        png_read_row(png, row, nullptr);
        if (!sink(y, row)) break;
    }
    return true;
}

// A PNG in memory with its header read; the structs stay to read the pixels.
struct PngHeader {
    PngErrors errors;
    PngReader reader{&errors};
    ReadCursor cursor;
    png_uint_32 width = 0;
    png_uint_32 height = 0;
};

// `operation` names what failed in the error.
Result<void> read_png_header(PngHeader& header, std::span<const std::uint8_t> bytes, std::string_view operation) {
    if (bytes.size() < 8 || png_sig_cmp(bytes.data(), 0, 8) != 0) return fail("not a PNG picture");
    if (!header.reader.ok()) return fail("{}: out of memory", operation);
    header.cursor = ReadCursor{bytes};
    if (!read_header(header.reader.png(), header.reader.info(), &header.cursor, &header.width, &header.height))
        return fail("{}: {}", operation, header.errors.message);
    return {};
}

}  // namespace

Result<PictureSize> png_size(std::span<const std::uint8_t> bytes) {
    PngHeader header;
    if (auto read = read_png_header(header, bytes, "reading the PNG header"); !read)
        return fail(std::move(read.error()));
    return PictureSize{header.width, header.height};
}

Result<RgbaImage> decode_png(std::span<const std::uint8_t> bytes, std::uint64_t max_bytes) {
    PngHeader header;
    if (auto read = read_png_header(header, bytes, "decoding the PNG picture"); !read)
        return fail(std::move(read.error()));
    const png_uint_32 width = header.width, height = header.height;
    if (auto size = check_decoded_size(width, height, max_bytes); !size) return fail(size.error().context("decoding the PNG picture"));
    RgbaImage image{width, height, {}};
    image.pixels.resize(std::size_t(width) * height * 4);
    std::vector<png_bytep> rows(height);
    for (std::uint32_t y = 0; y < height; ++y) rows[y] = image.at(0, y);
    if (!read_pixels(header.reader.png(), header.reader.info(), &image, rows.data()))
        return fail("decoding the PNG picture: {}", header.errors.message);
    return image;
}

void sink_rows(const RgbaImage& image, const RowSink& sink) {
    for (std::uint32_t y = 0; y < image.height; ++y)
        if (!sink(y, image.at(0, y))) return;
}

Result<void> read_png_rows(std::span<const std::uint8_t> bytes, const RowStart& start, const RowSink& sink,
                           std::uint64_t max_bytes) {
    PngHeader header;
    if (auto read = read_png_header(header, bytes, "decoding the PNG picture"); !read) return read;
    const png_uint_32 width = header.width, height = header.height;
    if (auto size = check_decoded_size(width, height, max_bytes); !size)
        return fail(size.error().context("decoding the PNG picture"));
    start(PictureSize{width, height});
    // An interlaced picture's rows are whole only after its last pass.
    if (is_interlaced(header.reader.png(), header.reader.info())) {
        auto image = decode_png(bytes, max_bytes);
        if (!image) return fail(std::move(image.error()));
        sink_rows(*image, sink);
        return {};
    }
    std::vector<std::uint8_t> row(std::size_t(width) * 4);
    const bool read = read_rows(header.reader.png(), header.reader.info(), width, height, row.data(), sink);
    if (!read) return fail("decoding the PNG picture: {}", header.errors.message);
    return {};
}

}  // namespace kivo
