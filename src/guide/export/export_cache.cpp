/*
 * Keeps the export cache bounded and consistent: a short list of decoded pictures per build, and
 * two maps that are emptied on a change of quality and pruned to the pictures in use.
 */
#include "guide/export/export_cache.hpp"

#include <unordered_set>

namespace kivo::guide::page_export {

namespace {
constexpr std::size_t kDecodedKept = 2;
}

Result<std::shared_ptr<const RgbaImage>> ExportCache::decoded(DecodedList& list, const Shot& shot) {
    for (const auto& [hash, picture] : list.entries)
        if (hash == shot.hash) return picture;
    auto picture = Shot::decode(shot.png);
    if (!picture) return fail(std::move(picture.error()));
    auto shared = std::make_shared<const RgbaImage>(std::move(*picture));
    list.entries.emplace_back(shot.hash, shared);
    // Drops the entry added first; a hit does not reorder the list. After A and B, decoding C
    // drops A, though holders of A's pointer keep it alive.
    if (list.entries.size() > kDecodedKept) list.entries.erase(list.entries.begin());
    return shared;
}

void ExportCache::use_quality(GuideQuality wanted) {
    // Held throughout, so a second caller waits until both maps are empty and the new quality is
    // recorded.
    std::lock_guard quality_lock(quality_mutex);
    if (quality == static_cast<std::uint8_t>(wanted)) return;
    {
        std::lock_guard lock(images_mutex);
        images.clear();
    }
    {
        std::lock_guard lock(cells_mutex);
        cells.clear();
    }
    quality = static_cast<std::uint8_t>(wanted);
}

void ExportCache::prune(const std::vector<GuideStep>& steps) {
    std::unordered_set<std::uint64_t> used;
    for (const GuideStep& step : steps) used.insert(step.shot->hash);
    {
        std::lock_guard lock(images_mutex);
        std::erase_if(images, [&](const auto& entry) { return !used.contains(entry.first); });
    }
    std::lock_guard lock(cells_mutex);
    // A pair needs both its pictures, so losing either one removes it.
    std::erase_if(cells, [&](const auto& entry) {
        return !used.contains(entry.first.first) || !used.contains(entry.first.second);
    });
}

}  // namespace kivo::guide::page_export
