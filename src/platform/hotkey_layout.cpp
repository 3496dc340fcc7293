#include "platform/hotkey_layout.hpp"

#include <cstdlib>

// xkb.h names a field "explicit", a C++ keyword.
#define explicit explicit_
#include <xcb/xkb.h>
#undef explicit
#include <xkbcommon/xkbcommon-x11.h>

#include "core/log.hpp"
#include "platform/latin_places.hpp"

namespace kivo::platform {

namespace {

constexpr std::uint32_t kKeysymA = 0x61, kKeysymZ = 0x7a, kKeysym0 = 0x30, kKeysym9 = 0x39;

// The letter or digit a keysym of a shortcut names; 0 for other keys.
char latin_of(std::uint32_t keysym) {
    if (keysym >= kKeysymA && keysym <= kKeysymZ) return char('A' + (keysym - kKeysymA));
    if (keysym >= kKeysym0 && keysym <= kKeysym9) return char(keysym);
    return 0;
}

}  // namespace

HotkeyLayout::HotkeyLayout(xcb_connection_t* connection) : connection_(connection) {
    xkb_ = xkb_x11_setup_xkb_extension(connection_, XKB_X11_MIN_MAJOR_XKB_VERSION, XKB_X11_MIN_MINOR_XKB_VERSION,
                                       XKB_X11_SETUP_XKB_EXTENSION_NO_FLAGS, nullptr, nullptr, &event_base_,
                                       nullptr) != 0;
    if (xkb_) device_ = xkb_x11_get_core_keyboard_device_id(connection_);
    context_ = xkb_context_new(XKB_CONTEXT_NO_FLAGS);
    xkb_ = xkb_ && device_ >= 0 && context_;
    if (!xkb_) {
        log::target("kivo::platform")->debug("global shortcuts: no XKB; letters are grabbed where the core map has them");
        return;
    }
    // A new layout, new layouts, and another layout of them chosen.
    constexpr std::uint16_t events = XCB_XKB_EVENT_TYPE_NEW_KEYBOARD_NOTIFY | XCB_XKB_EVENT_TYPE_MAP_NOTIFY |
                                     XCB_XKB_EVENT_TYPE_STATE_NOTIFY;
    constexpr std::uint16_t all_parts = 0xff;
    xcb_xkb_select_events_details_t details{};
    details.affectNewKeyboard = details.newKeyboardDetails = XCB_XKB_NKN_DETAIL_KEYCODES;
    details.affectState = details.stateDetails = XCB_XKB_STATE_PART_GROUP_STATE;
    xcb_xkb_select_events_aux(connection_, xcb_xkb_device_spec_t(device_), events, 0, 0, all_parts, all_parts,
                              &details);
    reload();
}

HotkeyLayout::~HotkeyLayout() {
    if (keymap_) xkb_keymap_unref(keymap_);
    if (context_) xkb_context_unref(context_);
}

void HotkeyLayout::reload() {
    xkb_keymap* keymap = xkb_x11_keymap_new_from_device(context_, connection_, device_, XKB_KEYMAP_COMPILE_NO_FLAGS);
    if (!keymap) {
        log::target("kivo::platform")->warn("global shortcuts: the keyboard's layout couldn't be read");
        return;
    }
    if (keymap_) xkb_keymap_unref(keymap_);
    keymap_ = keymap;
    read_group();
}

void HotkeyLayout::read_group() {
    auto* reply = xcb_xkb_get_state_reply(connection_, xcb_xkb_get_state(connection_, xcb_xkb_device_spec_t(device_)),
                                          nullptr);
    group_ = reply ? reply->group : 0;
    std::free(reply);
}

bool HotkeyLayout::changed_by(const xcb_generic_event_t* event) {
    if (!xkb_ || (event->response_type & 0x7f) != event_base_) return false;
    // Every XKB event carries its kind in the second byte.
    const auto* any = reinterpret_cast<const xcb_xkb_state_notify_event_t*>(event);
    if (any->xkbType == XCB_XKB_STATE_NOTIFY) {
        const xkb_layout_index_t before = group_;
        group_ = any->group;
        return group_ != before;
    }
    reload();
    return true;
}

std::optional<xcb_keycode_t> HotkeyLayout::keycode_of(std::uint32_t keysym) {
    const char latin = latin_of(keysym);
    if (!latin || !keymap_) return core_keycode_of(keysym);
    const auto key = LatinPlaces(keymap_, group_).key_of(latin);
    if (!key) return std::nullopt;
    return xcb_keycode_t(*key);
}

std::optional<xcb_keycode_t> HotkeyLayout::core_keycode_of(std::uint32_t keysym) {
    const xcb_setup_t* setup = xcb_get_setup(connection_);
    const xcb_keycode_t first = setup->min_keycode;
    const std::uint8_t count = static_cast<std::uint8_t>(setup->max_keycode - setup->min_keycode + 1);
    xcb_get_keyboard_mapping_reply_t* reply =
        xcb_get_keyboard_mapping_reply(connection_, xcb_get_keyboard_mapping(connection_, first, count), nullptr);
    if (!reply) return std::nullopt;
    std::optional<xcb_keycode_t> found;
    const xcb_keysym_t* syms = xcb_get_keyboard_mapping_keysyms(reply);
    const int per_code = reply->keysyms_per_keycode;
    for (int code = 0; code < count && !found; ++code)
        for (int column = 0; column < per_code && !found; ++column)
            if (syms[code * per_code + column] == keysym) found = static_cast<xcb_keycode_t>(first + code);
    std::free(reply);
    return found;
}

}  // namespace kivo::platform
