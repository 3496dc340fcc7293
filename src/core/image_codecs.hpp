#pragma once
// Decoders for pictures that come from outside (opened, pasted, dropped,
// embedded). Each checks the declared dimensions against `max_bytes` before
// it decodes anything.

#include <cstdint>
#include <filesystem>
#include <optional>
#include <span>
#include <vector>

#include "core/decode_limit.hpp"
#include "core/image.hpp"
#include "core/png_rows.hpp"

namespace kivo {

// The largest picture file worth reading when its pixels may take `max_bytes`:
// no format here stores such a picture in more than twice that (16-bit TIFF
// without compression), so anything larger is refused before it is read.
constexpr std::uint64_t picture_file_limit(std::uint64_t max_bytes = kMaxDecodedBytes) {
    return max_bytes * 2 + (1u << 20);
}

// Chooses the decoder by the first bytes: PNG, JPEG, WebP, TIFF, GIF or BMP.
Result<RgbaImage> decode_image(std::span<const std::uint8_t> bytes,
                               std::uint64_t max_bytes = kMaxDecodedBytes);

// Reads a picture file (a regular file no larger than `picture_file_limit`)
// and decodes it by its content.
Result<RgbaImage> decode_image_file(const std::filesystem::path& path, std::uint64_t max_bytes = kMaxDecodedBytes);

// The picture of decode_image_file() handed over row by row, for a caller
// that keeps only what it makes of the rows: a PNG is read a row at a time
// (read_png_rows), a picture in another format decoded whole first.
Result<void> read_image_file_rows(const std::filesystem::path& path, const RowStart& start, const RowSink& sink,
                                  std::uint64_t max_bytes = kMaxDecodedBytes);

// Decodes one of several pictures that share `budget`: a PNG's declared size is
// taken before anything is decoded; another format is decoded with no more
// than the budget has left.
Result<RgbaImage> decode_image_within(std::span<const std::uint8_t> bytes, DecodeBudget& budget);

// The decoded RGBA that the picture files of one paste or drop may take together.
inline constexpr std::uint64_t kMaxPastedBytes = std::uint64_t{1} << 30;  // 1 GiB

// A picture file of a list, as its first bytes showed it.
struct PictureFile {
    std::filesystem::path path;
    // The size its header declares where that is cheap to read and the
    // decoder holds to it (PNG, WebP); else none, and the decoded size counts.
    std::optional<PictureSize> declared;
};

// The picture files among `paths`, in order, from each file's first bytes
// alone: files that are not pictures (or cannot be read as one) are skipped.
// Every declared size is taken from `budget` before anything is decoded, so
// a list whose headers pass it is refused whole, naming the file that does.
Result<std::vector<PictureFile>> check_picture_files(std::span<const std::filesystem::path> paths,
                                                     DecodeBudget& budget);

// Reads and decodes one file of such a list: a picture whose size was taken
// already must keep to it; another takes its decoded size from what is left.
Result<RgbaImage> decode_picture_file(const PictureFile& file, DecodeBudget& budget);

// The pictures among `paths`, in order, decoded within one budget of
// `total_bytes` checked as above: a picture that cannot be decoded or passes
// the budget refuses the whole list, naming the file.
Result<std::vector<RgbaImage>> decode_image_files(std::span<const std::filesystem::path> paths,
                                                  std::uint64_t total_bytes = kMaxPastedBytes);

Result<RgbaImage> decode_jpeg(std::span<const std::uint8_t> bytes,
                              std::uint64_t max_bytes = kMaxDecodedBytes);
// The size a WebP header declares; none when the bytes do not say.
std::optional<PictureSize> webp_size(std::span<const std::uint8_t> bytes);
Result<RgbaImage> decode_webp(std::span<const std::uint8_t> bytes,
                              std::uint64_t max_bytes = kMaxDecodedBytes);
// The first page.
Result<RgbaImage> decode_tiff(std::span<const std::uint8_t> bytes,
                              std::uint64_t max_bytes = kMaxDecodedBytes);
// The first frame, on a canvas of the logical screen's size.
Result<RgbaImage> decode_gif(std::span<const std::uint8_t> bytes,
                             std::uint64_t max_bytes = kMaxDecodedBytes);
// Uncompressed 1, 4, 8, 16, 24 and 32 bits a pixel, and bit-field masks.
Result<RgbaImage> decode_bmp(std::span<const std::uint8_t> bytes,
                             std::uint64_t max_bytes = kMaxDecodedBytes);

}  // namespace kivo
