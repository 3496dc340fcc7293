#include "shell/scale.hpp"

#include <cmath>

#include <GLFW/glfw3.h>

namespace kivo::shell {

float pixels_per_point_from(float scale) { return scale >= 1.0f ? scale : 1.0f; }

ImVec2 to_pixels(ImVec2 points, float pixels_per_point) {
    return ImVec2(points.x * pixels_per_point, points.y * pixels_per_point);
}

ImVec2 to_points(ImVec2 pixels, float pixels_per_point) {
    return ImVec2(pixels.x / pixels_per_point, pixels.y / pixels_per_point);
}

int whole_pixels(float points, float pixels_per_point) { return int(std::lround(points * pixels_per_point)); }

void io_to_points(ImGuiIO& io, float pixels_per_point) {
    // A window another client has just destroyed reads back garbage sizes
    // until the shell notices: an empty display is drawn instead of one ImGui
    // refuses. On X11 the framebuffer is the window's pixels.
    const auto size = [](float pixels) { return std::isfinite(pixels) && pixels > 0 ? pixels : 0.0f; };
    io.DisplaySize = to_points(ImVec2(size(io.DisplaySize.x), size(io.DisplaySize.y)), pixels_per_point);
    io.DisplayFramebufferScale = ImVec2(pixels_per_point, pixels_per_point);
    // The back end marks a pointer outside the window with -FLT_MAX; that stays as it is.
    constexpr float kNoPointer = -256000.0f;
    if (io.MousePos.x > kNoPointer && io.MousePos.y > kNoPointer)
        io.MousePos = to_points(io.MousePos, pixels_per_point);
}

float desktop_pixels_per_point() {
    // On X11 every monitor reports the same scale: Xft.dpi / 96.
    GLFWmonitor* monitor = glfwGetPrimaryMonitor();
    if (!monitor) return 1.0f;
    float x = 1.0f, y = 1.0f;
    glfwGetMonitorContentScale(monitor, &x, &y);
    return pixels_per_point_from(x);
}

}  // namespace kivo::shell
