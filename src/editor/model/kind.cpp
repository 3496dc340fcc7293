/*
 * Maps kind names to tags and back through one table, and compares embedded pictures by content.
 */
#include "editor/model/kind.hpp"

#include <algorithm>

namespace kivo::editor::model {

namespace {

// Must keep the order of Kind::Variant and Kind::Tag, because a name's position is used as the
// tag.
constexpr std::array<std::string_view, Kind::kCount> kKindNames = {
    "Arrow", "Line", "Rect", "Ellipse", "Pen", "Highlight", "Text",
    "Step", "Blur", "Spotlight", "Magnify", "Stamp", "Fill", "Image",
};

template <std::size_t N>
std::optional<std::size_t> index_of(const std::array<std::string_view, N>& names, std::string_view name) {
    auto it = std::find(names.begin(), names.end(), name);
    if (it == names.end()) return std::nullopt;
    return static_cast<std::size_t>(it - names.begin());
}

}  // namespace

bool Kind::Image::operator==(const Image& o) const {
    if (pos != o.pos || w != o.w || h != o.h) return false;
    // The same handle, or two empty ones, settles it without comparing pixels.
    if (img == o.img) return true;
    if (!img || !o.img) return false;
    return *img == *o.img;
}

const std::array<std::string_view, Kind::kCount>& Kind::names() { return kKindNames; }

std::optional<Kind::Tag> Kind::tag_from_name(std::string_view name) {
    auto i = index_of(kKindNames, name);
    // An unknown name yields no tag; matching is exact, including case.
    if (!i) return std::nullopt;
    return static_cast<Tag>(*i);
}

}  // namespace kivo::editor::model
