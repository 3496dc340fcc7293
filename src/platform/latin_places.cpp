#include "platform/latin_places.hpp"

#include <algorithm>
#include <cstdint>
#include <string_view>

#include "core/latin_key.hpp"

namespace kivo::platform {

namespace {

std::uint32_t sym_at(xkb_keymap* keymap, xkb_keycode_t key, xkb_layout_index_t layout, xkb_level_index_t level) {
    const xkb_keysym_t* syms = nullptr;
    return xkb_keymap_key_get_syms_by_level(keymap, key, layout, level, &syms) > 0 ? syms[0] : 0;
}

constexpr char kLatins[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789";

}  // namespace

LatinPlaces::LatinPlaces(xkb_keymap* keymap, xkb_layout_index_t layout) {
    const xkb_keycode_t first = xkb_keymap_min_keycode(keymap);
    const xkb_keycode_t last = std::min<xkb_keycode_t>(xkb_keymap_max_keycode(keymap), xkb_keycode_t(latin_.size() - 1));
    for (xkb_keycode_t key = first; key <= last; ++key) {
        const xkb_layout_index_t layouts = xkb_keymap_num_layouts_for_key(keymap, key);
        if (!layouts) continue;
        const xkb_layout_index_t own = layout < layouts ? layout : 0;
        latin_[key] = latin_key(sym_at(keymap, key, own, 0), sym_at(keymap, key, own, 1));
    }
    // A letter no key carries takes its US place, unless that key is another
    // Latin letter in this layout.
    for (const char latin : std::string_view(kLatins)) {
        if (key_of(latin)) continue;
        const xkb_keycode_t place = xkb_keymap_key_by_name(keymap, us_key_name(latin));
        if (place != XKB_KEYCODE_INVALID && place < latin_.size() && !latin_[place]) latin_[place] = latin;
    }
}

std::optional<xkb_keycode_t> LatinPlaces::key_of(char latin) const {
    if (!latin) return std::nullopt;
    const auto found = std::ranges::find(latin_, latin);
    if (found == latin_.end()) return std::nullopt;
    return xkb_keycode_t(found - latin_.begin());
}

}  // namespace kivo::platform
