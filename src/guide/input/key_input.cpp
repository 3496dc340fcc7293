/*
 * Turns what the platform hooks report into the events a guide recorder consumes. input_event
 * picks the event by the kind of report and hands key strokes to key_input, which labels named
 * keys from a table and works out the others from the text they type and their Latin character.
 * The AltGr rule runs before the label is chosen, since the label depends on which modifiers
 * remain.
 */
#include "guide/input/key_input.hpp"

#include <clocale>
#include <cwctype>

#include <algorithm>
#include <array>
#include <utility>

#include <fmt/format.h>

#include "core/utf8.hpp"

namespace kivo::guide {

namespace {

using platform::NamedKey;

struct NamedLabel {
    NamedKey key;
    std::string_view label;
    KeyKindTag kind;
};

// A named key that reaches named_key needs a row here, except Function, whose label comes from its
// number.
constexpr std::array<NamedLabel, 13> kNamedLabels{{
    {NamedKey::Backspace, "Backspace", KeyKindTag::Backspace},
    {NamedKey::Tab, "Tab", KeyKindTag::Tab},
    {NamedKey::Enter, "Enter", KeyKindTag::Enter},
    {NamedKey::Escape, "Esc", KeyKindTag::Esc},
    {NamedKey::PageUp, "Page Up", KeyKindTag::Navigation},
    {NamedKey::PageDown, "Page Down", KeyKindTag::Navigation},
    {NamedKey::End, "End", KeyKindTag::Navigation},
    {NamedKey::Home, "Home", KeyKindTag::Navigation},
    {NamedKey::Left, "←", KeyKindTag::Navigation},
    {NamedKey::Up, "↑", KeyKindTag::Navigation},
    {NamedKey::Right, "→", KeyKindTag::Navigation},
    {NamedKey::Down, "↓", KeyKindTag::Navigation},
    {NamedKey::Delete, "Delete", KeyKindTag::Delete},
}};

// The characters whose upper case is more than one character.
struct WideUpper {
    char32_t lower;
    std::string_view upper;
};
// towupper_l gives one character for one, so these are replaced before it is asked: "straße"
// becomes "STRASSE".
constexpr std::array<WideUpper, 10> kWideUppers{{
    {U'\u00DF', "SS"},
    {U'\u0149', "\u02BCN"},
    {U'\u01F0', "J\u030C"},
    {U'\uFB00', "FF"},
    {U'\uFB01', "FI"},
    {U'\uFB02', "FL"},
    {U'\uFB03', "FFI"},
    {U'\uFB04', "FFL"},
    {U'\uFB05', "ST"},
    {U'\uFB06', "ST"},
}};

bool is_control(char32_t c) { return c <= 31 || (c >= 127 && c <= 159); }

// Empty text and text with a control character don't count as typing, so a Ctrl+C that yields
// U+0003 is not taken for text.
bool printable(std::string_view text) {
    if (text.empty()) return false;
    const std::u32string points = decode_utf8(text);
    return std::none_of(points.begin(), points.end(), is_control);
}

KeyInput named_key(const platform::KeyStroke& stroke, KeyInput key) {
    if (stroke.named == NamedKey::Function) {
        key.label = fmt::format("F{}", stroke.function);
        key.kind = KeyKind::function_key(stroke.function);
        return key;
    }
    auto found = std::find_if(kNamedLabels.begin(), kNamedLabels.end(),
                              [&](const NamedLabel& n) { return n.key == stroke.named; });
    key.label = std::string(found->label);
    key.kind = KeyKind::of(found->kind);
    return key;
}

// The key's own name: its Latin letter or digit, "Space", or none.
std::string own_name(char latin) {
    if (latin == ' ') return "Space";
    if (latin) return std::string(1, latin);
    return {};
}

}  // namespace

std::string upper_case(std::string_view text) {
    // Made once and kept, so the mapping doesn't follow the program's own locale. If it can't be
    // made, characters outside the table pass through unchanged.
    static const locale_t utf8 = newlocale(LC_CTYPE_MASK, "C.UTF-8", locale_t(0));
    std::string out;
    for (char32_t c : decode_utf8(text)) {
        auto wide = std::find_if(kWideUppers.begin(), kWideUppers.end(), [&](const WideUpper& w) { return w.lower == c; });
        if (wide != kWideUppers.end()) {
            out += wide->upper;
            continue;
        }
        append_utf8(out, utf8 ? char32_t(towupper_l(wint_t(c), utf8)) : c);
    }
    return out;
}

KeyInput key_input(const platform::KeyStroke& stroke) {
    KeyInput key;
    key.win = stroke.super;
    key.ctrl = stroke.ctrl;
    key.alt = stroke.alt;
    key.shift = stroke.shift;
    key.repeat = stroke.repeat;
    // Named keys leave before the AltGr rule, so Ctrl+Alt+Delete keeps both modifiers.
    if (stroke.named != NamedKey::Unnamed) return named_key(stroke, std::move(key));

    const bool types = printable(stroke.text);
    // Ctrl and Alt together are AltGr where the layout makes them type: plain typing.
    if (types && key.ctrl && key.alt) key.ctrl = key.alt = false;

    const std::string own = own_name(stroke.latin);
    // With a modifier still held, the label is the key itself, not what it types. AltGr typing has
    // lost Ctrl and Alt by now, so Ctrl+Alt giving "€" is labelled "€".
    if (!own.empty() && (key.ctrl || key.alt || key.win))
        key.label = own;
    else if (types)
        key.label = upper_case(stroke.text);
    else
        key.label = own.empty() ? "Key" : own;
    // The kind keeps the text as typed: "c" is labelled "C" but recorded as "c".
    key.kind = types ? KeyKind::typed(stroke.text) : KeyKind::of(KeyKindTag::Other);
    return key;
}

InputEvent input_event(platform::InputReport report) {
    if (auto* press = std::get_if<platform::PointerPress>(&report)) return MouseInput{press->x, press->y, press->button};
    if (auto* grab = std::get_if<platform::GrabNotice>(&report)) return KeyboardGrab{grab->grabbed};
    // std::get throws on another alternative, so a new kind of report needs its own test above.
    return key_input(std::get<platform::KeyStroke>(report));
}

}  // namespace kivo::guide
