/*
 * Fills ImGui's per-frame input from a WindowSight and keeps the window's cursor in step with what
 * is wanted. pressed() latches a button that start() hands to ImGui and clears, while
 * show_cursor() calls GLFW only when the wanted shape differs from the last one set.
 */
#include "shell/glfw_frame.hpp"

#include <cfloat>

#include <GLFW/glfw3.h>

#include "shell/x11_window.hpp"

namespace kivo::shell {

namespace {

// GLFW 3.3's shapes; ImGui's others are shown as the arrow.
int glfw_shape(ImGuiMouseCursor cursor) {
    switch (cursor) {
        case ImGuiMouseCursor_TextInput: return GLFW_IBEAM_CURSOR;
        case ImGuiMouseCursor_ResizeNS: return GLFW_VRESIZE_CURSOR;
        case ImGuiMouseCursor_ResizeEW: return GLFW_HRESIZE_CURSOR;
        case ImGuiMouseCursor_Hand: return GLFW_HAND_CURSOR;
        default: return GLFW_ARROW_CURSOR;
    }
}

constexpr int kHidden = -1;

}  // namespace

GlfwFrame::GlfwFrame(GLFWwindow* window) : window_(window) {
    // An entry may be null when GLFW cannot make the shape; glfwSetCursor takes null as the
    // default arrow.
    for (int c = 0; c < ImGuiMouseCursor_COUNT; ++c) cursors_[c] = glfwCreateStandardCursor(glfw_shape(c));
}

GlfwFrame::~GlfwFrame() {
    for (GLFWcursor* cursor : cursors_)
        if (cursor) glfwDestroyCursor(cursor);
}

void GlfwFrame::pressed(int button) {
    if (button >= 0 && button < int(just_pressed_.size())) just_pressed_[button] = true;
}

void GlfwFrame::start(const WindowSight& sight) {
    ImGuiIO& io = ImGui::GetIO();
    io.DisplaySize = ImVec2(float(sight.width), float(sight.height));
    const double now = glfwGetTime();
    // The first frame has no earlier time to subtract, so it gets a nominal step of 1/60 second.
    io.DeltaTime = time_ > 0.0 ? float(now - time_) : 1.0f / 60.0f;
    time_ = now;
    // GLFW keeps the buttons' state from their events.
    for (int b = 0; b < int(just_pressed_.size()); ++b) {
        io.MouseDown[b] = just_pressed_[b] || glfwGetMouseButton(window_, b) == GLFW_PRESS;
        just_pressed_[b] = false;
    }
    const bool pointer_counts = (sight.pointer_inside || sight.focused) && sight.pointer;
    io.MousePos = pointer_counts ? *sight.pointer : ImVec2(-FLT_MAX, -FLT_MAX);
}

void GlfwFrame::show_cursor(std::optional<PointerShape> named) {
    const ImGuiIO& io = ImGui::GetIO();
    const ImGuiMouseCursor cursor = ImGui::GetMouseCursor();
    // One int covers three separate ranges: -1 for hidden, 0 to ImGuiMouseCursor_COUNT - 1 for
    // ImGui's shapes, and COUNT upward for named ones. A single comparison thus detects every
    // change, and a named shape wins even when ImGui wants no cursor.
    const int wanted = named                                                 ? ImGuiMouseCursor_COUNT + int(*named)
                       : cursor == ImGuiMouseCursor_None || io.MouseDrawCursor ? kHidden
                                                                               : int(cursor);
    if (shown_ == wanted) return;
    shown_ = wanted;
    if (wanted == kHidden) {
        glfwSetInputMode(window_, GLFW_CURSOR, GLFW_CURSOR_HIDDEN);
        return;
    }
    const bool imgui_shape = wanted >= 0 && wanted < ImGuiMouseCursor_COUNT;
    // A named shape has no entry in cursors_, so the arrow is set here and the X11 call puts the
    // named one over it. That call stays last because the GLFW calls may set the cursor
    // themselves.
    glfwSetCursor(window_, cursors_[imgui_shape ? wanted : ImGuiMouseCursor_Arrow]);
    glfwSetInputMode(window_, GLFW_CURSOR, GLFW_CURSOR_NORMAL);
    if (named) x11::set_named_cursor(window_, *named);
}

}  // namespace kivo::shell
