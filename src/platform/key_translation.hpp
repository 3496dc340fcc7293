#pragma once
// Turning an X key press into a KeyStroke over an xkb keymap, and telling a
// held key's auto-repeat from a new press. Internal to src/platform; free of
// any connection, so fixed keymaps can drive it.

#include <cstdint>
#include <optional>
#include <unordered_set>
#include <vector>

#include <xkbcommon/xkbcommon.h>

#include "platform/input_hooks.hpp"
#include "platform/latin_places.hpp"

namespace kivo::platform {

class KeyTranslator {
public:
    // Takes a reference to `keymap`.
    explicit KeyTranslator(xkb_keymap* keymap);
    ~KeyTranslator();
    KeyTranslator(const KeyTranslator&) = delete;
    KeyTranslator& operator=(const KeyTranslator&) = delete;

    // `state` is the X core state of the press: the modifier bits and the
    // group in bits 13 and 14. None for the modifier keys themselves and for
    // key codes the keymap lacks. `repeat` is left false.
    std::optional<KeyStroke> translate(std::uint32_t keycode, std::uint16_t state);

private:
    xkb_keymap* keymap_;
    xkb_state* state_;
    std::vector<LatinPlaces> places_;  // one for each layout
};

// Fed with every press and release in order, at the server's time of each.
class RepeatTracker {
public:
    // True when this press repeats a held key.
    bool press(std::uint32_t keycode, std::uint32_t time);
    void release(std::uint32_t keycode, std::uint32_t time);

private:
    std::unordered_set<std::uint32_t> down_;
    struct Release {
        std::uint32_t keycode;
        std::uint32_t time;
    };
    std::optional<Release> last_release_;
};

}  // namespace kivo::platform
