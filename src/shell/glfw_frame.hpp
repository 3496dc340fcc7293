#pragma once
// What ImGui's GLFW back end gives ImGui at the start of a frame (the display's
// size, the time step, the pointer and its buttons) and the cursor shape it
// shows, given from what the window already knows. The back end asks the X
// server for the window's size, focus and pointer at every frame and waits for
// each answer, and sets the cursor again at every frame. Internal to the shell.

#include <array>
#include <optional>

#include <imgui.h>

#include "shell/input.hpp"

struct GLFWwindow;
struct GLFWcursor;

namespace kivo::shell {

// The window as the shell last learned it, in its pixels.
struct WindowSight {
    int width = 0, height = 0;  // on X11 its framebuffer's too
    bool focused = false;
    bool pointer_inside = false;
    std::optional<ImVec2> pointer;  // where the pointer is, when it is on the window's screen
};

class GlfwFrame {
public:
    // Makes the window's cursors.
    explicit GlfwFrame(GLFWwindow* window);
    ~GlfwFrame();
    GlfwFrame(const GlfwFrame&) = delete;
    GlfwFrame& operator=(const GlfwFrame&) = delete;

    // A press is seen down at the next frame, even when it is let go before.
    void pressed(int button);
    // Before ImGui's NewFrame, with the window's ImGui context current. The
    // pointer counts while it is over the window or the window has the focus.
    void start(const WindowSight& sight);
    // The cursor of ImGui's last frame, or `named` over it (a shape ImGui has
    // not); set only when it changes.
    void show_cursor(std::optional<PointerShape> named);

private:
    GLFWwindow* window_;
    std::array<GLFWcursor*, ImGuiMouseCursor_COUNT> cursors_{};
    std::array<bool, 5> just_pressed_{};
    double time_ = 0.0;
    // The shape the window shows: ImGui's cursor, ImGuiMouseCursor_COUNT
    // plus a named shape, or hidden; none before the first.
    std::optional<int> shown_;
};

}  // namespace kivo::shell
