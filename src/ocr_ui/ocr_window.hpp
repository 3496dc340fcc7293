#pragma once
// The "Recognized text" window: the text a recognition found, to read, edit
// and copy, under the top bar, as tall as its text up to a limit.

#include <optional>
#include <string>

namespace kivo::shell {
class Gui;
}

namespace kivo::app {

inline constexpr float kOcrWindowWidth = 540;

// The window's record in the application object: the text while the window
// shows, edited in place; the width the user gave it, kept while it is closed.
struct OcrWindowState {
    std::optional<std::string> text;
    float width = kOcrWindowWidth;
};

struct OcrFrame {
    bool copy = false;  // "Copy text" pressed
    bool close = false;
};

// One frame of the window; nothing is drawn while the record holds no text.
OcrFrame ocr_window(shell::Gui& gui, OcrWindowState& state);

}  // namespace kivo::app
