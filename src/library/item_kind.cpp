/*
 * Classifies a path by its last extension, lowered and looked up in a small table, without
 * touching the disk.
 */
#include "library/item_kind.hpp"

#include <algorithm>
#include <array>
#include <string>
#include <string_view>
#include <utility>

namespace kivo::library {

namespace {

constexpr std::array<std::pair<std::string_view, ItemKind>, 9> kExtensions{{
    {"png", ItemKind::Image},
    {"jpg", ItemKind::Image},
    {"jpeg", ItemKind::Image},
    {"gif", ItemKind::Image},
    {"bmp", ItemKind::Image},
    {"webp", ItemKind::Image},
    {"mp4", ItemKind::Video},
    {"mov", ItemKind::Video},
    {"html", ItemKind::Guide},
}};

char ascii_lower(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; }

}  // namespace

std::optional<ItemKind> item_kind_from_path(const std::filesystem::path& path) {
    std::string ext = path.extension().native();  // ".png", or "" for ".png" alone
    // A name ending in a bare dot gives ".", which has nothing left once the dot is cut.
    if (ext.size() < 2) return std::nullopt;
    ext.erase(0, 1);
    // "shot.PNG" arrives here as "PNG" and becomes "png", the table's only spelling.
    std::ranges::transform(ext, ext.begin(), ascii_lower);
    for (const auto& [name, kind] : kExtensions) {
        if (ext == name) return kind;
    }
    return std::nullopt;
}

}  // namespace kivo::library
