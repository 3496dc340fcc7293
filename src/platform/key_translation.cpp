#include "platform/key_translation.hpp"

#include <X11/X.h>
#include <X11/keysym.h>

#include <algorithm>
#include <cctype>
#include <cstring>
#include <array>
#include <string>

namespace kivo::platform {

namespace {

struct NamedSym {
    xkb_keysym_t sym;
    NamedKey key;
};

// The keypad's keys count as the keys they stand for while NumLock is off.
constexpr std::array<NamedSym, 24> kNamedSyms{{
    {XK_BackSpace, NamedKey::Backspace}, {XK_Tab, NamedKey::Tab},        {XK_ISO_Left_Tab, NamedKey::Tab},
    {XK_Return, NamedKey::Enter},        {XK_KP_Enter, NamedKey::Enter}, {XK_Escape, NamedKey::Escape},
    {XK_Delete, NamedKey::Delete},       {XK_KP_Delete, NamedKey::Delete}, {XK_Prior, NamedKey::PageUp},
    {XK_KP_Prior, NamedKey::PageUp},     {XK_Next, NamedKey::PageDown},  {XK_KP_Next, NamedKey::PageDown},
    {XK_Home, NamedKey::Home},           {XK_KP_Home, NamedKey::Home},   {XK_End, NamedKey::End},
    {XK_KP_End, NamedKey::End},          {XK_Left, NamedKey::Left},      {XK_KP_Left, NamedKey::Left},
    {XK_Up, NamedKey::Up},               {XK_KP_Up, NamedKey::Up},       {XK_Right, NamedKey::Right},
    {XK_KP_Right, NamedKey::Right},      {XK_Down, NamedKey::Down},      {XK_KP_Down, NamedKey::Down},
}};

// Keys whose press only changes the modifiers; they make no report.
constexpr std::array<xkb_keysym_t, 16> kModifierSyms{
    XK_Shift_L, XK_Shift_R, XK_Control_L, XK_Control_R, XK_Caps_Lock, XK_Shift_Lock,
    XK_Meta_L,  XK_Meta_R,  XK_Alt_L,     XK_Alt_R,     XK_Super_L,   XK_Super_R,
    XK_Hyper_L, XK_Hyper_R, XK_ISO_Level3_Shift, XK_Mode_switch,
};

constexpr std::uint16_t kCoreModifiers = 0xff;
constexpr int kGroupShift = 13;

bool is_keypad(xkb_keysym_t sym) { return sym >= XK_KP_Space && sym <= XK_KP_Equal; }

xkb_keysym_t sym_at(xkb_keymap* keymap, xkb_keycode_t key, xkb_layout_index_t layout, xkb_level_index_t level) {
    const xkb_keysym_t* syms = nullptr;
    int count = xkb_keymap_key_get_syms_by_level(keymap, key, layout, level, &syms);
    return count > 0 ? syms[0] : XKB_KEY_NoSymbol;
}

// The function key's number by the key's name ("FK13"): keymaps give F13 and
// up symbols such as XF86Tools, yet the key is still F13.
int function_number(xkb_keymap* keymap, xkb_keycode_t key) {
    const char* name = xkb_keymap_key_get_name(keymap, key);
    if (!name || std::strlen(name) != 4 || std::strncmp(name, "FK", 2) != 0) return 0;
    if (!std::isdigit(static_cast<unsigned char>(name[2])) || !std::isdigit(static_cast<unsigned char>(name[3])))
        return 0;
    const int number = (name[2] - '0') * 10 + (name[3] - '0');
    return number >= 1 && number <= 24 ? number : 0;
}

void name_key(KeyStroke& stroke, xkb_keysym_t sym, int function) {
    if (!function && sym >= XK_F1 && sym <= XK_F24) function = int(sym - XK_F1) + 1;
    if (function) {
        stroke.named = NamedKey::Function;
        stroke.function = function;
        return;
    }
    auto found = std::find_if(kNamedSyms.begin(), kNamedSyms.end(), [&](const NamedSym& n) { return n.sym == sym; });
    if (found != kNamedSyms.end()) stroke.named = found->key;
}

}  // namespace

KeyTranslator::KeyTranslator(xkb_keymap* keymap) : keymap_(xkb_keymap_ref(keymap)), state_(xkb_state_new(keymap)) {
    for (xkb_layout_index_t layout = 0; layout < xkb_keymap_num_layouts(keymap); ++layout)
        places_.emplace_back(keymap, layout);
}

KeyTranslator::~KeyTranslator() {
    xkb_state_unref(state_);
    xkb_keymap_unref(keymap_);
}

std::optional<KeyStroke> KeyTranslator::translate(std::uint32_t keycode, std::uint16_t state) {
    const xkb_keycode_t key = keycode;
    if (!xkb_keymap_num_layouts_for_key(keymap_, key)) return std::nullopt;
    KeyStroke stroke;
    stroke.shift = state & ShiftMask;
    stroke.ctrl = state & ControlMask;
    stroke.alt = state & Mod1Mask;
    stroke.super = state & Mod4Mask;

    // Ctrl or Alt alone would turn the key into a shortcut that types
    // nothing (or a control character); the character under it is wanted.
    const bool both = stroke.ctrl && stroke.alt;
    xkb_mod_mask_t mods = state & kCoreModifiers;
    if (!both) mods &= ~xkb_mod_mask_t(ControlMask | Mod1Mask);
    const xkb_layout_index_t group = (state >> kGroupShift) & 3;
    xkb_state_update_mask(state_, mods, 0, 0, 0, 0, group);

    const xkb_layout_index_t layout = xkb_state_key_get_layout(state_, key);
    const xkb_keysym_t first = sym_at(keymap_, key, layout, 0);
    if (std::find(kModifierSyms.begin(), kModifierSyms.end(), first) != kModifierSyms.end()) return std::nullopt;

    // A keypad key follows NumLock: a digit with it, a movement without.
    name_key(stroke, is_keypad(first) ? xkb_state_key_get_one_sym(state_, key) : first, function_number(keymap_, key));
    stroke.latin = first == XK_space ? ' ' : places_.at(layout).of(key);
    if (stroke.named != NamedKey::Unnamed) return stroke;

    // With Ctrl and Alt both held a key types only where the layout gives
    // that pair a character of its own; elsewhere it is a shortcut.
    const bool pair_consumed =
        xkb_state_mod_index_is_consumed(state_, key, xkb_keymap_mod_get_index(keymap_, XKB_MOD_NAME_CTRL)) == 1 &&
        xkb_state_mod_index_is_consumed(state_, key, xkb_keymap_mod_get_index(keymap_, XKB_MOD_NAME_ALT)) == 1;
    if (both && !pair_consumed) return stroke;

    const int size = xkb_state_key_get_utf8(state_, key, nullptr, 0);
    if (size > 0) {
        stroke.text.resize(std::size_t(size) + 1);
        xkb_state_key_get_utf8(state_, key, stroke.text.data(), stroke.text.size());
        stroke.text.resize(std::size_t(size));
    }
    return stroke;
}

bool RepeatTracker::press(std::uint32_t keycode, std::uint32_t time) {
    const bool released_now = last_release_ && last_release_->keycode == keycode && last_release_->time == time;
    last_release_.reset();
    return !down_.insert(keycode).second || released_now;
}

void RepeatTracker::release(std::uint32_t keycode, std::uint32_t time) {
    down_.erase(keycode);
    last_release_ = Release{keycode, time};
}

}  // namespace kivo::platform
