#pragma once
// What the input hooks hand the guide recorder while a guide is recorded: a
// mouse-button press or a key press anywhere on the desktop, and the keyboard
// grabs that take the keys from every window. Key presses may
// carry what the user typed, so these values are never written to the log.

#include <cstdint>
#include <string>
#include <utility>
#include <variant>

namespace kivo::guide {

// A mouse-button press at a point of the X screen, in physical pixels.
struct MouseInput {
    double x = 0;
    double y = 0;
    std::uint8_t button = 0;  // 0 left, 1 right, 2 middle

    bool operator==(const MouseInput&) const = default;
};

enum class KeyKindTag : std::uint8_t {
    Enter,
    Tab,
    Esc,
    Backspace,
    Delete,
    Navigation,  // Page Up, Page Down, End, Home, the four arrows
    Function,    // F1 to F24: `function` holds the number
    Other,       // a key that types nothing
    Text,        // `text` holds what the key types (never empty)
};

struct KeyKind {
    KeyKindTag tag = KeyKindTag::Other;
    int function = 0;  // 1 to 24 for Function, else 0
    std::string text;  // for Text, else empty

    static KeyKind of(KeyKindTag tag) { return KeyKind{tag, 0, {}}; }
    static KeyKind function_key(int number) { return KeyKind{KeyKindTag::Function, number, {}}; }
    static KeyKind typed(std::string text) { return KeyKind{KeyKindTag::Text, 0, std::move(text)}; }

    bool operator==(const KeyKind&) const = default;
};

// A key press. The modifiers are those held at the press, after the AltGr
// rule (a press that types while Ctrl and Alt are both held reports neither).
struct KeyInput {
    std::string label;  // the key's name as a person reads it: "Enter", "C", "F13", "€"
    KeyKind kind;
    bool win = false;  // the Super (Windows) key
    bool ctrl = false;
    bool alt = false;
    bool shift = false;
    // Auto-repeat of a held key, not a second press.
    bool repeat = false;

    bool operator==(const KeyInput&) const = default;
};

// A keyboard grab took the keys (`grabbed`), whatever window has the focus,
// or gave them back. It comes in order with the presses: the keys in between
// went to the grab, not to any window.
struct KeyboardGrab {
    bool grabbed = false;

    bool operator==(const KeyboardGrab&) const = default;
};

using InputEvent = std::variant<MouseInput, KeyInput, KeyboardGrab>;

}  // namespace kivo::guide
