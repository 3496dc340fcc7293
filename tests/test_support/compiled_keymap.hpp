#pragma once
// Keymaps compiled from the system's keyboard data, as a desktop compiles
// them when a layout is chosen, without a server. The test links xkbcommon.

#include <cstdint>
#include <memory>

#include <xkbcommon/xkbcommon.h>

namespace kivo::test_support {

struct KeymapDeleter {
    void operator()(xkb_keymap* keymap) const { xkb_keymap_unref(keymap); }
};
using Keymap = std::unique_ptr<xkb_keymap, KeymapDeleter>;

// The keymap of `layout` ("us", "de", "us,fr"...) on a standard PC keyboard.
inline Keymap compile_keymap(const char* layout) {
    xkb_context* context = xkb_context_new(XKB_CONTEXT_NO_FLAGS);
    const xkb_rule_names names{"evdev", "pc105", layout, "", ""};
    Keymap keymap(xkb_keymap_new_from_names(context, &names, XKB_KEYMAP_COMPILE_NO_FLAGS));
    xkb_context_unref(context);
    return keymap;
}

// The first keysym of `key` at `level` of layout `group`; 0 for none.
inline std::uint32_t sym_at(xkb_keymap* keymap, xkb_keycode_t key, xkb_layout_index_t group,
                            xkb_level_index_t level) {
    const xkb_keysym_t* syms = nullptr;
    return xkb_keymap_key_get_syms_by_level(keymap, key, group, level, &syms) > 0 ? syms[0] : 0;
}

}  // namespace kivo::test_support
