/*
 * Encodes pictures as PNG or JPEG files in memory and shares the results through the export cache.
 * encode_layer looks a shot up by hash and, on a miss, decodes it, lets image_data_url choose the
 * format and stores the outcome. The key holds no quality, so use_quality must have run for the
 * quality that `jpeg` stands for.
 */
#include "guide/export/encoding.hpp"

#include "core/jpeg_writer.hpp"

namespace kivo::guide::page_export {

namespace {
constexpr int kPagePngLevel = 6;
constexpr double kJpegMargin = 1.15;
}  // namespace

std::optional<std::uint8_t> jpeg_quality(GuideQuality quality) {
    switch (quality) {
        case GuideQuality::Small: return 72;
        case GuideQuality::Balanced: return 85;
        case GuideQuality::Sharp: return 92;
        case GuideQuality::Lossless: break;
    }
    return std::nullopt;
}

Result<EncodedImage> image_data_url(const RgbaImage& picture, std::optional<std::uint8_t> jpeg) {
    auto png = encode_png(picture, kPagePngLevel);
    if (!png) return fail(std::move(png.error()));
    if (!jpeg) return EncodedImage{std::move(*png), "image/png"};
    RgbaImage opaque = picture;
    for (std::size_t i = 3; i < opaque.pixels.size(); i += 4) opaque.pixels[i] = 255;
    auto jpg = encode_jpeg(opaque, *jpeg);
    if (!jpg) return fail(std::move(jpg.error()));
    // Against a PNG of 1000 bytes, a JPEG of 900 counts as 1035 and loses, while one of 800 counts
    // as 920 and wins.
    if (static_cast<double>(jpg->size()) * kJpegMargin < static_cast<double>(png->size()))
        return EncodedImage{std::move(*jpg), "image/jpeg"};
    return EncodedImage{std::move(*png), "image/png"};
}

Result<EncodedRef> encode_layer(ExportCache& cache, const Shot& shot, DecodedList& decoded,
                                std::optional<std::uint8_t> jpeg) {
    {
        std::lock_guard lock(cache.images_mutex);
        if (auto it = cache.images.find(shot.hash); it != cache.images.end()) return it->second;
    }
    auto picture = ExportCache::decoded(decoded, shot);
    if (!picture) return fail(std::move(picture.error()));
    auto encoded = image_data_url(**picture, jpeg);
    if (!encoded) return fail(std::move(encoded.error()));
    auto shared = std::make_shared<const EncodedImage>(std::move(*encoded));
    // The lock was free during the encoding, so another job may have stored the same shot
    // meanwhile; the later entry replaces it, and references already handed out stay valid.
    std::lock_guard lock(cache.images_mutex);
    cache.images.insert_or_assign(shot.hash, shared);
    return shared;
}

}  // namespace kivo::guide::page_export
