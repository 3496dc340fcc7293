#pragma once
// Puts a window's finished frame on the screen, drawing only what changed
// since the frame shown before (see damage.hpp) where the driver lets a part
// of the back buffer be shown alone; otherwise the frame is drawn whole and
// swapped, and a frame that changes nothing is not drawn at all. Internal to
// the frame loop.

#include <optional>

#include <imgui.h>

#include "shell/damage.hpp"

struct GLFWwindow;

namespace kivo::shell {

class Presenter {
public:
    // What the window showed is gone or unknown (exposed, mapped, resized):
    // the next frame is drawn whole.
    void invalidate() { shown_.reset(); }
    // Draws `data` over `background` into the window's back buffer where it
    // differs from what is shown, and shows it; the window's GL context is
    // current; `width` and `height`: its size in pixels. True when one more
    // frame is needed to show it all (the back buffer took a new size).
    bool present(GLFWwindow* window, ImDrawData* data, ImVec4 background, int width, int height);

private:
    void draw_whole(ImDrawData* data, ImVec4 background, int width, int height);
    void draw_areas(ImDrawData* data, ImVec4 background, const std::vector<PixelRect>& areas, int height);

    std::optional<DrawnFrame> shown_;  // what the screen shows now
    int width_ = 0, height_ = 0;       // the back buffer's size when last shown
};

}  // namespace kivo::shell
