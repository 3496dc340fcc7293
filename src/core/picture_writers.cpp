/*
 * Chooses an encoder by a path's file extension and runs it on an RGBA picture. The path is
 * reduced to its extension, which is looked up in a constant table of function pointers. Small
 * adapters give encoders the table's signature where a setting or another input has to be worked
 * out first. A failed lookup or encoding comes back as an error in the Result.
 */
#include "core/picture_writers.hpp"

#include <algorithm>
#include <array>
#include <string>

#include "core/bmp_writer.hpp"
#include "core/gif_writer.hpp"
#include "core/ico_writer.hpp"
#include "core/jpeg_writer.hpp"
#include "core/tiff_writer.hpp"
#include "core/webp_writer.hpp"

namespace kivo {
namespace {

using Bytes = std::vector<std::uint8_t>;

// A function pointer carries no default arguments, so this wrapper lets encode_png() use its
// default level.
Result<Bytes> png(const RgbaImage& image) { return encode_png(image); }
Result<Bytes> jpeg(const RgbaImage& image) { return encode_jpeg(image); }
Result<Bytes> webp(const RgbaImage& image) { return encode_webp(image); }

// Alpha only where the picture has some: 24-bit files are what every reader knows.
Result<Bytes> bmp(const RgbaImage& image) {
    bool opaque = true;
    // Alpha is each pixel's fourth byte; the scan ends at the first value other than 255.
    for (std::size_t i = 3; i < image.pixels.size() && opaque; i += 4) opaque = image.pixels[i] == 255;
    return encode_bmp(image, opaque ? BmpPixels::Rgb24 : BmpPixels::Rgba32);
}

// One picture, as a PNG stream inside the icon file.
Result<Bytes> ico(const RgbaImage& image) {
    auto stream = encode_png(image);
    if (!stream) return fail(std::move(stream.error()));
    const IcoImage frame{image.width, image.height, std::move(*stream)};
    return encode_ico(std::span(&frame, 1));
}

constexpr std::array kWriters{
    PictureWriter{"png", "PNG", png},    PictureWriter{"jpg", "JPEG", jpeg},  PictureWriter{"jpeg", "JPEG", jpeg},
    PictureWriter{"gif", "GIF", encode_gif}, PictureWriter{"webp", "WebP", webp}, PictureWriter{"tif", "TIFF", encode_tiff},
    PictureWriter{"tiff", "TIFF", encode_tiff}, PictureWriter{"bmp", "BMP", bmp}, PictureWriter{"ico", "ICO", ico},
};

bool equal_ignoring_ascii_case(std::string_view a, std::string_view b) {
    // Folds only A to Z, whatever the locale; other bytes must match exactly.
    const auto lower = [](unsigned char c) { return c >= 'A' && c <= 'Z' ? char(c - 'A' + 'a') : char(c); };
    return std::ranges::equal(a, b, {}, lower, lower);
}

}  // namespace

std::span<const PictureWriter> picture_writers() { return kWriters; }

const PictureWriter* picture_writer_for_extension(std::string_view extension) {
    const auto found = std::ranges::find_if(
        kWriters, [&](const PictureWriter& writer) { return equal_ignoring_ascii_case(writer.extension, extension); });
    // The pointer leads into the static table, so callers neither free it nor outlive it.
    return found == kWriters.end() ? nullptr : &*found;
}

Result<const PictureWriter*> picture_writer_for_path(const std::filesystem::path& path) {
    const std::string extension = path.extension().string();
    // extension() keeps the dot: "a.PNG" gives ".PNG" and is looked up as "PNG", while "a." gives
    // only "." and is refused here.
    if (extension.size() < 2) return fail("{} has no file extension that names a picture format", path.string());
    const PictureWriter* writer = picture_writer_for_extension(std::string_view(extension).substr(1));
    if (!writer) return fail("the file extension \"{}\" names no picture format that can be written", extension.substr(1));
    return writer;
}

Result<std::vector<std::uint8_t>> encode_picture_for_path(const RgbaImage& image, const std::filesystem::path& path) {
    auto writer = picture_writer_for_path(path);
    if (!writer) return fail(std::move(writer.error()));
    return (*writer)->encode(image);
}

}  // namespace kivo
