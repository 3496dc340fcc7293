#pragma once
// What the save jobs of one open guide keep between saves: each picture's
// encoding, and for each pair of consecutive pictures the patches that turn
// the first into the second. A hash names exact PNG bytes, so an entry stays
// right for as long as the quality it was made under.

#include <cstdint>
#include <map>
#include <memory>
#include <mutex>
#include <string_view>
#include <unordered_map>
#include <utility>
#include <vector>

#include "core/error.hpp"
#include "core/image.hpp"
#include "guide/guide_doc.hpp"

namespace kivo::guide::page_export {

// One encoded picture of the page: a whole PNG or JPEG file.
struct EncodedImage {
    std::vector<std::uint8_t> bytes;
    std::string_view media_type;  // "image/png" or "image/jpeg"
};
using EncodedRef = std::shared_ptr<const EncodedImage>;

// A picture placed on a step, in the step picture's pixels.
struct PageLayer {
    EncodedRef image;
    std::uint32_t x = 0, y = 0, w = 0, h = 0;
};
using LayerList = std::vector<PageLayer>;
// Patches for a pair of pictures; none means the second is drawn whole.
using PatchesRef = std::shared_ptr<const LayerList>;

// The pictures one build decoded last: at most two, which is what comparing
// each step with the one before needs. Belongs to that build alone.
struct DecodedList {
    std::vector<std::pair<std::uint64_t, std::shared_ptr<const RgbaImage>>> entries;
};

inline constexpr std::uint8_t kNothingBuilt = 255;

// Each member behind its own lock, held only to look up, insert or prune,
// never while decoding or encoding.
struct ExportCache {
    std::mutex images_mutex;
    std::unordered_map<std::uint64_t, EncodedRef> images;
    std::mutex cells_mutex;
    std::map<std::pair<std::uint64_t, std::uint64_t>, PatchesRef> cells;
    std::mutex quality_mutex;
    std::uint8_t quality = kNothingBuilt;  // the GuideQuality both maps were filled under

    // The shot's pixels through the build's list of recent decodes.
    static Result<std::shared_ptr<const RgbaImage>> decoded(DecodedList& list, const Shot& shot);

    // Empties both maps when they were filled under another quality.
    void use_quality(GuideQuality quality);
    // Keeps only what the steps' pictures (not their edits' originals) use.
    void prune(const std::vector<GuideStep>& steps);
};

}  // namespace kivo::guide::page_export
