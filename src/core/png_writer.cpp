// The PNG writer: rows filtered with the usual per-row heuristic, the stream
// compressed in one go by libdeflate (a good deal faster than zlib at a
// smaller size), opaque pictures written as RGB.

#include <libdeflate.h>

#include <algorithm>
#include <array>
#include <cstdlib>
#include <cstring>
#include <memory>

#include "core/encoder_input.hpp"
#include "core/image.hpp"
#include "core/page_bytes.hpp"
#include "core/png_rows.hpp"

namespace kivo {

namespace {

enum Filter : std::uint8_t { None = 0, Sub = 1, Up = 2, Average = 3, Paeth = 4 };

struct CompressorDeleter {
    void operator()(libdeflate_compressor* c) const { libdeflate_free_compressor(c); }
};

bool is_opaque(const RgbaImage& image) {
    const std::uint8_t* p = image.pixels.data();
    const std::size_t n = image.pixels.size();
    std::uint8_t all = 0xff;
    for (std::size_t i = 3; i < n; i += 4) all &= p[i];
    return all == 0xff;
}

void drop_alpha(const std::uint8_t* rgba, std::uint32_t width, std::uint8_t* rgb) {
    for (std::uint32_t x = 0; x < width; ++x) {
        rgb[3 * x] = rgba[4 * x];
        rgb[3 * x + 1] = rgba[4 * x + 1];
        rgb[3 * x + 2] = rgba[4 * x + 2];
    }
}

std::uint8_t paeth(int a, int b, int c) {
    const int p = a + b - c;
    const int pa = std::abs(p - a), pb = std::abs(p - b), pc = std::abs(p - c);
    if (pa <= pb && pa <= pc) return std::uint8_t(a);
    return std::uint8_t(pb <= pc ? b : c);
}

// Writes `row` filtered with `filter` into `out` (without the filter byte);
// returns the sum of the outputs read as signed bytes, the heuristic's cost.
std::uint64_t apply_filter(Filter filter, const std::uint8_t* row, const std::uint8_t* prev, std::size_t n,
                           std::size_t bpp, std::uint8_t* out) {
    std::uint64_t cost = 0;
    auto put = [&](std::size_t i, std::uint8_t v) {
        out[i] = v;
        cost += std::uint64_t(v < 128 ? v : 256 - v);
    };
    switch (filter) {
        case None:
            for (std::size_t i = 0; i < n; ++i) put(i, row[i]);
            break;
        case Sub:
            for (std::size_t i = 0; i < n; ++i) put(i, std::uint8_t(row[i] - (i >= bpp ? row[i - bpp] : 0)));
            break;
        case Up:
            for (std::size_t i = 0; i < n; ++i) put(i, std::uint8_t(row[i] - prev[i]));
            break;
        case Average:
            for (std::size_t i = 0; i < n; ++i)
                put(i, std::uint8_t(row[i] - ((int(i >= bpp ? row[i - bpp] : 0) + prev[i]) >> 1)));
            break;
        case Paeth:
            for (std::size_t i = 0; i < n; ++i) {
                const int a = i >= bpp ? row[i - bpp] : 0, c = i >= bpp ? prev[i - bpp] : 0;
                put(i, std::uint8_t(row[i] - paeth(a, prev[i], c)));
            }
            break;
    }
    return cost;
}

std::size_t filtered_size(const RgbaImage& image, bool rgb) {
    return (std::size_t(image.width) * (rgb ? 3 : 4) + 1) * image.height;
}

// The filtered image into `out` (filtered_size() bytes, each written): one
// filter byte, then the row, for every row; each row converted first when
// there is a conversion.
void filter_rows(const RgbaImage& image, bool rgb, bool all_filters, const RowConversion& convert,
                 std::uint8_t* out) {
    const std::size_t bpp = rgb ? 3 : 4;
    const std::size_t n = std::size_t(image.width) * bpp;
    const std::size_t rgba_bytes = std::size_t(image.width) * 4;
    std::vector<std::uint8_t> rows(2 * n);  // this row and the previous one, without alpha
    std::vector<std::uint8_t> converted(convert ? 2 * rgba_bytes : 0);  // the same, converted
    std::vector<std::uint8_t> zero(n, 0);
    std::array<std::vector<std::uint8_t>, 5> trials;
    for (auto& t : trials) t.resize(n);
    const std::uint8_t* prev = zero.data();
    for (std::uint32_t y = 0; y < image.height; ++y) {
        const std::uint8_t* row = image.at(0, y);
        if (convert) {
            std::uint8_t* slot = converted.data() + (y % 2) * rgba_bytes;
            convert(row, slot, image.width);
            row = slot;
        }
        if (rgb) {
            std::uint8_t* slot = rows.data() + (y % 2) * n;
            drop_alpha(row, image.width, slot);
            row = slot;
        }
        std::uint8_t* dest = out + std::size_t(y) * (n + 1);
        if (!all_filters) {
            dest[0] = Sub;
            apply_filter(Sub, row, prev, n, bpp, dest + 1);
        } else {
            // The filter whose output is smallest read as signed bytes (libpng's choice).
            Filter best = None;
            std::uint64_t best_cost = UINT64_MAX;
            for (Filter f : {None, Sub, Up, Average, Paeth}) {
                const std::uint64_t cost = apply_filter(f, row, prev, n, bpp, trials[f].data());
                if (cost < best_cost) best_cost = cost, best = f;
            }
            dest[0] = best;
            std::memcpy(dest + 1, trials[best].data(), n);
        }
        prev = row;
    }
}

void put_u32(std::vector<std::uint8_t>& out, std::uint32_t v) {
    const std::uint8_t bytes[4] = {std::uint8_t(v >> 24), std::uint8_t(v >> 16), std::uint8_t(v >> 8), std::uint8_t(v)};
    out.insert(out.end(), bytes, bytes + 4);
}

void put_chunk(std::vector<std::uint8_t>& out, const char type[4], const std::uint8_t* data, std::size_t size) {
    put_u32(out, std::uint32_t(size));
    const std::size_t start = out.size();
    out.insert(out.end(), type, type + 4);
    if (size) out.insert(out.end(), data, data + size);
    put_u32(out, libdeflate_crc32(0, out.data() + start, out.size() - start));
}

}  // namespace

Result<std::vector<std::uint8_t>> encode_png(const RgbaImage& image, int level) {
    return encode_png(image, RowConversion{}, level);
}

Result<std::vector<std::uint8_t>> encode_png(const RgbaImage& image, const RowConversion& convert, int level) {
    if (auto input = check_encoder_input(image, "PNG"); !input) return fail(std::move(input.error()));
    level = std::clamp(level, 0, 9);
    // A conversion keeps alpha: the picture's own tells whether it is opaque.
    const bool rgb = is_opaque(image);
    // The filtered rows, as large as the picture, go back to the system once
    // it is written: kept between saves (or in malloc's heap) they would stay
    // beside the picture open in the editor, its textures and whatever the
    // program does next.
    auto filtered = PageBytes::map(filtered_size(image, rgb));
    if (!filtered) return fail("encoding the PNG picture: out of memory");
    // Fast levels spend their time on compressing, not on choosing filters per row.
    filter_rows(image, rgb, level > 2, convert, filtered->data());

    std::unique_ptr<libdeflate_compressor, CompressorDeleter> compressor(libdeflate_alloc_compressor(level));
    if (!compressor) return fail("encoding the PNG picture: out of memory");
    // Mapped like the rows: only the pages the compressed data reaches are
    // touched, and none of them stays once the file's bytes are copied out.
    const std::size_t bound = libdeflate_zlib_compress_bound(compressor.get(), filtered->size());
    auto stream = PageBytes::map(bound);
    if (!stream) return fail("encoding the PNG picture: out of memory");
    const std::size_t size =
        libdeflate_zlib_compress(compressor.get(), filtered->data(), filtered->size(), stream->data(), bound);
    if (size == 0) return fail("encoding the PNG picture: the compressed data does not fit");
    // The rows go back before the file's bytes are put together beside the stream.
    *filtered = PageBytes{};

    std::vector<std::uint8_t> out;
    out.reserve(size + 64);
    static constexpr std::uint8_t kSignature[8] = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1a, '\n'};
    out.insert(out.end(), kSignature, kSignature + 8);
    std::vector<std::uint8_t> header;
    put_u32(header, image.width);
    put_u32(header, image.height);
    const std::uint8_t rest[5] = {8, std::uint8_t(rgb ? 2 : 6), 0, 0, 0};  // depth, colour type, methods, no interlace
    header.insert(header.end(), rest, rest + 5);
    put_chunk(out, "IHDR", header.data(), header.size());
    // IDAT chunks of at most 1 MiB, as readers that stream expect.
    constexpr std::size_t kChunk = 1 << 20;
    for (std::size_t at = 0; at < size; at += kChunk)
        put_chunk(out, "IDAT", stream->data() + at, std::min(kChunk, size - at));
    put_chunk(out, "IEND", nullptr, 0);
    return out;
}

}  // namespace kivo
