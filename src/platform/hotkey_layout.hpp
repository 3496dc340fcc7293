#pragma once
// Which key of the keyboard a global shortcut's key is in the active layout,
// on the hot-key thread's connection, and the notices that the layout changed
// (another layout chosen, the layouts themselves set anew). Internal to
// src/platform.

#include <cstdint>
#include <optional>

#include <xcb/xcb.h>
#include <xkbcommon/xkbcommon.h>

namespace kivo::platform {

class HotkeyLayout {
public:
    explicit HotkeyLayout(xcb_connection_t* connection);
    ~HotkeyLayout();
    HotkeyLayout(const HotkeyLayout&) = delete;
    HotkeyLayout& operator=(const HotkeyLayout&) = delete;

    // The key code that gives `keysym` in the active layout. A letter or digit
    // is the key that carries it in the layout (Ctrl+Z is the key labelled Z);
    // where the layout has no Latin letters, the key at the letter's place on
    // a US keyboard. Other keys anywhere in the keyboard's core mapping.
    std::optional<xcb_keycode_t> keycode_of(std::uint32_t keysym);

    // True when `event` says the layout changed: the keys must be grabbed again.
    bool changed_by(const xcb_generic_event_t* event);

private:
    void reload();
    void read_group();
    std::optional<xcb_keycode_t> core_keycode_of(std::uint32_t keysym);

    xcb_connection_t* connection_;
    xkb_context* context_ = nullptr;
    xkb_keymap* keymap_ = nullptr;
    std::int32_t device_ = -1;
    std::uint8_t event_base_ = 0;
    bool xkb_ = false;
    xkb_layout_index_t group_ = 0;
};

}  // namespace kivo::platform
