#pragma once
// The capture tests' own side of the desktop: a window whose background is a
// known pattern (the server repaints it, so it survives being covered), the
// screen split into two monitors, held keys, and the clipboard's text.

#include <chrono>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "core/image.hpp"

typedef struct _XDisplay Display;

namespace kivo::e2e {

// The pattern's colour at window pixel (x, y): no two neighbours alike.
std::uint32_t pattern_rgba(std::uint32_t x, std::uint32_t y);

class CaptureDesk {
public:
    explicit CaptureDesk(const std::string& display);
    ~CaptureDesk();
    CaptureDesk(const CaptureDesk&) = delete;
    CaptureDesk& operator=(const CaptureDesk&) = delete;

    // A top-level window at (x, y) whose every pixel is pattern_rgba of its
    // own coordinates; class "Pattern", title `title`.
    unsigned long show_pattern_window(int x, int y, int width, int height, const std::string& title);
    // A top-level window at (x, y) showing `picture` (opaque), title `title`.
    unsigned long show_picture_window(int x, int y, const RgbaImage& picture, const std::string& title);
    // Two RandR monitors side by side, each half the screen's width.
    void split_screen(int width, int height);

    // Presses `keysym` with `modifiers` held, keeping it down for `hold`
    // (a frame loop only sees a key that stays down until its next frame).
    void press(const std::string& keysym, const std::vector<std::string>& modifiers = {},
               std::chrono::milliseconds hold = std::chrono::milliseconds(150));
    // Pointer steps through XTest, each followed by a pause so that it
    // reaches a frame of its own.
    void move(int x, int y);
    void button(bool down);
    void drag(int x0, int y0, int x1, int y1);
    void click(int x, int y);
    // Whether a client may take the keyboard now (nobody holds it).
    bool keyboard_free();

private:
    Display* display_ = nullptr;
};

// The clipboard's text (through xclip); none when it holds none.
std::optional<std::string> clipboard_text(const std::string& display);

}  // namespace kivo::e2e
