/*
 * Picks a decoder by the leading bytes of the data and runs it under a limit on decoded bytes. The
 * signature tests and their decoders sit side by side in kFormats. A list of files takes two
 * passes: check_picture_files reads the heads and charges declared sizes to the budget, then
 * decode_picture_file reads each file whole and charges the budget for those without a declared
 * size. The first pass must be finished before the second starts, or pictures would be decoded
 * from a list that is then refused.
 */
#include "core/image_codecs.hpp"

#include <algorithm>
#include <string_view>

#include "core/atomic_file.hpp"

namespace kivo {
namespace {

using Decoder = Result<RgbaImage> (*)(std::span<const std::uint8_t>, std::uint64_t);

// The length is tested first, so data shorter than the signature is a plain mismatch and is not
// read past its end.
bool starts_with(std::span<const std::uint8_t> bytes, std::string_view magic, std::size_t at = 0) {
    return bytes.size() >= at + magic.size() &&
           std::equal(magic.begin(), magic.end(), bytes.begin() + static_cast<std::ptrdiff_t>(at),
                      [](char a, std::uint8_t b) { return static_cast<std::uint8_t>(a) == b; });
}

bool is_png(std::span<const std::uint8_t> b) { return starts_with(b, "\x89PNG\r\n\x1a\n"); }
bool is_jpeg(std::span<const std::uint8_t> b) { return starts_with(b, "\xff\xd8\xff"); }
// RIFF also wraps other media, so the form type at byte 8, behind the four-byte length, has to
// match too.
bool is_webp(std::span<const std::uint8_t> b) { return starts_with(b, "RIFF") && starts_with(b, "WEBP", 8); }
bool is_tiff(std::span<const std::uint8_t> b) {
    using namespace std::string_view_literals;
    // The sv suffix keeps the NUL bytes in the signatures. A plain literal would end at its first
    // NUL, and "MM\0*" would then match whatever begins with MM.
    return starts_with(b, "II*\0"sv) || starts_with(b, "MM\0*"sv) || starts_with(b, "II+\0"sv) ||
           starts_with(b, "MM\0+"sv);
}
bool is_gif(std::span<const std::uint8_t> b) { return starts_with(b, "GIF87a") || starts_with(b, "GIF89a"); }
bool is_bmp(std::span<const std::uint8_t> b) { return starts_with(b, "BM"); }

struct Format {
    bool (*matches)(std::span<const std::uint8_t>);
    Decoder decode;
};

// The first match wins. No two signatures here can fit the same bytes, so the order does not
// change the result.
constexpr Format kFormats[] = {
    {is_png, decode_png},   {is_jpeg, decode_jpeg}, {is_webp, decode_webp},
    {is_tiff, decode_tiff}, {is_gif, decode_gif},   {is_bmp, decode_bmp},
};

}  // namespace

Result<RgbaImage> decode_image(std::span<const std::uint8_t> bytes, std::uint64_t max_bytes) {
    for (const Format& format : kFormats)
        if (format.matches(bytes)) return format.decode(bytes, max_bytes);
    return fail("not a picture in a known format (PNG, JPEG, WebP, TIFF, GIF or BMP)");
}

Result<RgbaImage> decode_image_within(std::span<const std::uint8_t> bytes, DecodeBudget& budget) {
    if (is_png(bytes)) {
        // When the header gives no size, control falls through to decode_image, which tries the
        // PNG decoder again and reports its error.
        if (auto size = png_size(bytes)) {
            if (auto taken = budget.take(size->width, size->height); !taken) return fail(std::move(taken.error()));
            // The budget has been charged by now, so the general limit applies. Passing
            // budget.left() would count the picture twice: with 100 MiB left, a 60 MiB picture
            // would face a limit of 40 MiB.
            return decode_png(bytes, kMaxDecodedBytes);
        }
    }
    auto image = decode_image(bytes, std::min(kMaxDecodedBytes, budget.left()));
    if (!image) return image;
    // Here the size is known only after decoding, so the budget is charged afterwards, and the
    // limit passed above keeps the decoder within what was left.
    if (auto taken = budget.take(image->width, image->height); !taken) return fail(std::move(taken.error()));
    return image;
}

namespace {

// Enough of a file to tell its format and read a PNG or WebP header.
constexpr std::uint64_t kHeadBytes = 64 * 1024;

std::span<const std::uint8_t> as_bytes(const std::string& s) {
    return {reinterpret_cast<const std::uint8_t*>(s.data()), s.size()};
}

bool is_picture(std::span<const std::uint8_t> bytes) {
    return std::any_of(std::begin(kFormats), std::end(kFormats), [&](const Format& f) { return f.matches(bytes); });
}

std::optional<PictureSize> declared_size(std::span<const std::uint8_t> head) {
    if (is_png(head)) {
        auto size = png_size(head);
        return size ? std::optional(*size) : std::nullopt;
    }
    if (is_webp(head)) return webp_size(head);
    return std::nullopt;
}

Error about(const std::filesystem::path& path, Error error) {
    return std::move(error).context(fmt::format("reading {}", path.filename().string()));
}

}  // namespace

Result<std::vector<PictureFile>> check_picture_files(std::span<const std::filesystem::path> paths,
                                                     DecodeBudget& budget) {
    std::vector<PictureFile> files;
    for (const std::filesystem::path& path : paths) {
        // What cannot be read as a picture file (a folder, a FIFO, a file too
        // large for any picture) is not one, as a text file is not.
        auto head = read_file_head(path, picture_file_limit(), kHeadBytes);
        if (!head || !is_picture(as_bytes(*head))) continue;
        PictureFile file{path, declared_size(as_bytes(*head))};
        if (file.declared) {
            const auto [width, height] = *file.declared;
            if (auto taken = budget.take(width, height); !taken) return fail(about(path, std::move(taken.error())));
            // The limit for one picture is separate from the shared budget: a budget of 1 GiB has
            // room for a picture of 600 MiB, which the 512 MiB limit refuses.
            if (auto size = check_decoded_size(width, height, kMaxDecodedBytes); !size)
                return fail(about(path, std::move(size.error())));
        }
        files.push_back(std::move(file));
    }
    return files;
}

// A declared size becomes the decoder's limit and the budget is not charged again: a file declared
// as 100 by 50 may decode to 20000 bytes at most.
Result<RgbaImage> decode_picture_file(const PictureFile& file, DecodeBudget& budget) {
    auto bytes = read_file(file.path, picture_file_limit());
    if (!bytes) return fail(about(file.path, std::move(bytes.error())));
    // A file changed since its header was read cannot grow past what it took.
    auto picture = file.declared
                       ? decode_image(as_bytes(*bytes), std::uint64_t{file.declared->width} * file.declared->height * 4)
                       : decode_image_within(as_bytes(*bytes), budget);
    if (!picture) return fail(about(file.path, std::move(picture.error())));
    return picture;
}

Result<std::vector<RgbaImage>> decode_image_files(std::span<const std::filesystem::path> paths, std::uint64_t total_bytes) {
    DecodeBudget budget(total_bytes, "the pasted pictures");
    auto files = check_picture_files(paths, budget);
    if (!files) return fail(std::move(files.error()));
    std::vector<RgbaImage> pictures;
    for (const PictureFile& file : *files) {
        auto picture = decode_picture_file(file, budget);
        if (!picture) return fail(std::move(picture.error()));
        pictures.push_back(std::move(*picture));
    }
    return pictures;
}

Result<RgbaImage> decode_image_file(const std::filesystem::path& path, std::uint64_t max_bytes) {
    auto bytes = read_file(path, picture_file_limit(max_bytes));
    if (!bytes) return fail(std::move(bytes.error()));
    return decode_image(std::span(reinterpret_cast<const std::uint8_t*>(bytes->data()), bytes->size()), max_bytes);
}

Result<void> read_image_file_rows(const std::filesystem::path& path, const RowStart& start, const RowSink& sink,
                                  std::uint64_t max_bytes) {
    auto file = read_file(path, picture_file_limit(max_bytes));
    if (!file) return fail(std::move(file.error()));
    const auto bytes = as_bytes(*file);
    if (is_png(bytes)) return read_png_rows(bytes, start, sink, max_bytes);
    auto image = decode_image(bytes, max_bytes);
    if (!image) return fail(std::move(image.error()));
    // For formats other than PNG, start is called after the whole decode has succeeded, so a
    // damaged picture fails before the caller has seen a size or a row.
    start(PictureSize{image->width, image->height});
    sink_rows(*image, sink);
    return {};
}

}  // namespace kivo
