/*
 * Builds the shared, immutable step pictures from either raw pixels or existing PNG bytes. Both
 * ways hash the finished PNG, not the pixels, and the file name comes from that hash alone. A
 * failure returns an error with its context and no picture.
 */
#include "guide/shot.hpp"

#include <fmt/format.h>

#include "core/siphash.hpp"

namespace kivo::guide {

namespace {
constexpr int kFastPngLevel = 1;
}

std::uint64_t shot_hash(std::span<const std::uint8_t> png) {
    SipHash13 h;
    h.update_u64_le(png.size());
    h.update(std::as_bytes(png));
    return h.finish();
}

// Padded to 16 digits, so names have one length: hash 255 becomes 00000000000000ff.png.
std::string shot_file_name(std::uint64_t hash) { return fmt::format("{:016x}.png", hash); }

Result<ShotRef> Shot::encode(const RgbaImage& picture) {
    auto png = encode_png(picture, kFastPngLevel);
    if (!png) return fail(std::move(png.error()).context("encoding a screenshot"));
    auto shot = std::make_shared<Shot>();
    // Hashed before the move on the next line, which takes the bytes out of `png`.
    shot->hash = shot_hash(*png);
    shot->png = std::move(*png);
    shot->width = picture.width;
    shot->height = picture.height;
    return shot;
}

Result<ShotRef> Shot::from_png(std::vector<std::uint8_t> png) {
    // The size is read first, so bytes without a readable header are refused before a picture is
    // made; damage further in shows up only on decoding.
    auto size = png_size(png);
    if (!size) return fail(std::move(size.error()).context("reading a screenshot"));
    auto shot = std::make_shared<Shot>();
    shot->hash = shot_hash(png);
    shot->png = std::move(png);
    shot->width = size->width;
    shot->height = size->height;
    return shot;
}

Result<RgbaImage> Shot::decode(std::span<const std::uint8_t> png) {
    return with_context(decode_png(png, kMaxDecodedBytes), "decoding a screenshot");
}

}  // namespace kivo::guide
