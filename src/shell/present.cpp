/*
 * Each frame is turned into a DrawnFrame and compared with shown_, and the areas that differ pick
 * the path: no drawing, one whole draw, or a clear and redraw of each area. present() stores the
 * new frame and size before it draws, and draw_areas() relies on the stored width.
 */
#include "shell/present.hpp"

#include <GL/gl.h>
#include <GLFW/glfw3.h>
#include <backends/imgui_impl_opengl3.h>

#include "core/log.hpp"
#include "shell/texture_versions.hpp"
#include "shell/x11_window.hpp"

namespace kivo::shell {

namespace {

auto logger() { return log::target("kivo::shell"); }

std::uint64_t version_of(ImTextureID texture) { return texture_version(reinterpret_cast<std::uintptr_t>(texture)); }

void render(ImDrawData* data) {
    if (data) ImGui_ImplOpenGL3_RenderDrawData(data);
}

}  // namespace

bool Presenter::present(GLFWwindow* window, ImDrawData* data, ImVec4 background, int width, int height) {
    DrawnFrame next = data ? DrawnFrame::of(*data, width, height, background, version_of)
                           : DrawnFrame::of(ImDrawData{}, width, height, background, version_of);
    std::vector<PixelRect> areas = shown_ ? changed_areas(*shown_, next) : std::vector{next.whole()};
    if (areas.empty()) return false;
    if (areas.front() == next.whole())
        logger()->debug("a {}x{} window is drawn whole: {}", width, height, shown_ ? "most of it changed" : "it was not shown");
    const bool resized = width != width_ || height != height_;
    width_ = width;
    height_ = height;
    // `next` is moved from here on, so the code below asks shown_ for the whole rectangle.
    shown_ = std::move(next);

    if (!x11::can_present_part(window) || resized) {
        // A swap is where the driver takes the window's new size; what it
        // leaves in the back buffer is unknown, so the next frame draws whole.
        draw_whole(data, background, width, height);
        glfwSwapBuffers(window);
        // Where parts cannot be presented, shown_ is kept, so a later frame without changes is
        // still skipped.
        if (!x11::can_present_part(window)) return false;
        shown_.reset();
        return true;
    }
    if (areas.size() == 1 && areas.front() == shown_->whole()) {
        draw_whole(data, background, width, height);
    } else {
        draw_areas(data, background, areas, height);
    }
    for (const PixelRect& area : areas)
        x11::present_part(window, area.x0, area.y0, area.x1 - area.x0, area.y1 - area.y0, height);
    return false;
}

void Presenter::draw_whole(ImDrawData* data, ImVec4 background, int width, int height) {
    glViewport(0, 0, width, height);
    glDisable(GL_SCISSOR_TEST);
    glClearColor(background.x, background.y, background.z, 1.0f);
    glClear(GL_COLOR_BUFFER_BIT);
    render(data);
}

// The rest of the back buffer still holds the frame shown before.
void Presenter::draw_areas(ImDrawData* data, ImVec4 background, const std::vector<PixelRect>& areas, int height) {
    glViewport(0, 0, width_, height);
    glClearColor(background.x, background.y, background.z, 1.0f);
    for (const PixelRect& area : areas) {
        glEnable(GL_SCISSOR_TEST);
        // OpenGL counts rows from the bottom and the areas count from the top: in a window 600
        // high, an area from y0 = 10 to y1 = 30 starts at 600 - 30 = 570 and is 20 high.
        glScissor(area.x0, height - area.y1, area.x1 - area.x0, area.y1 - area.y0);
        glClear(GL_COLOR_BUFFER_BIT);
        if (!data) continue;
        // ImGui's OpenGL back end sets its own scissor for each draw command, so the one above
        // bounds only the clear.
        ClipToArea clip(*data, area);
        render(data);
    }
    glDisable(GL_SCISSOR_TEST);
}

}  // namespace kivo::shell
