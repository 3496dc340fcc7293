#pragma once
// Fixed keymaps, as the X server would build them for a list of layouts
// ("us", "de", "us,ru"), and what the key translator makes of one key pressed
// on one: the ground both the platform's key strokes and the guide's key
// labels are checked on.

#include <gtest/gtest.h>

#include <cstdint>
#include <memory>
#include <optional>

#include <xkbcommon/xkbcommon.h>

#include "platform/key_translation.hpp"
#include "test_support/compiled_keymap.hpp"

namespace kivo::test_support {

// The X core state's bit for the second layout group.
inline constexpr std::uint16_t kGroup2 = 1 << 13;

inline Keymap keymap(const char* layouts) { return compile_keymap(layouts); }

// One row of a table of presses: the key by its xkb name ("AC01", "RTRN"),
// the X core state it is pressed in, and what it should give (none: nothing,
// as for a modifier key alone).
template <typename Expected>
struct KeyCase {
    const char* what;
    const char* layouts;
    const char* key;
    std::uint16_t state;
    std::optional<Expected> expected;
};

// The translator's stroke for `key` pressed in `state` on `layouts`. A keymap
// or key name that does not exist fails the calling test.
inline std::optional<platform::KeyStroke> translate_key(const char* layouts, const char* key, std::uint16_t state) {
    Keymap map = keymap(layouts);
    if (!map) {
        ADD_FAILURE() << "no keymap for " << layouts;
        return std::nullopt;
    }
    const xkb_keycode_t code = xkb_keymap_key_by_name(map.get(), key);
    if (code == XKB_KEYCODE_INVALID) {
        ADD_FAILURE() << "no key " << key << " in " << layouts;
        return std::nullopt;
    }
    platform::KeyTranslator translator(map.get());
    return translator.translate(code, state);
}

}  // namespace kivo::test_support
