#pragma once
// A window that reports the chords it sees, and a text field that a click
// makes and focuses as the picture editor's Text tool does; with the table of
// chords that the input tests send as one burst.

#include <string>
#include <vector>

#include <imgui.h>

#include "shell/input.hpp"

namespace kivo::shell::testing {

enum class Mod { Ctrl, Shift };

// One step of a burst: a key with modifiers held around it, a click, or text typed.
struct Stroke {
    enum class Kind { Key, Click, Type } kind = Kind::Key;
    Key key = Key::A;
    std::vector<Mod> mods;
    std::string text;  // Type: ASCII letters
};

// What the probe writes for each chord it sees: "ctrl+shift+Z", "Delete", "click".
struct Burst {
    std::vector<Stroke> strokes;
    std::vector<std::string> acts;
    std::string text;  // what the field holds at the end
};

// Ctrl+V, Ctrl+Z, Ctrl+Shift+Z, Ctrl+A, Ctrl+W, Delete, Escape, and "T, click, Hello".
Burst chord_burst();

class ChordProbe {
public:
    // Records this frame's chords, then draws a window over the whole display
    // whose click (on release) opens the field and asks for its focus.
    void ui();
    const std::vector<std::string>& acts() const { return acts_; }
    std::string text() const { return text_; }
    // Frames in which a watched key was seen pressed again while held.
    int repeats(Key key) const;

private:
    std::vector<std::string> acts_;
    std::vector<Key> repeated_;
    char text_[64] = {};
    bool editing_ = false;
    bool focus_ = false;
};

}  // namespace kivo::shell::testing
