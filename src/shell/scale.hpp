#pragma once
// Points and pixels. Every length the shell takes or gives is in points; a
// window's pixels are its points times the desktop's pixels per point
// (Xft.dpi / 96, at least 1). X has one such scale for the whole screen, so
// every window and the shared font atlas use the same value.

#include <imgui.h>

namespace kivo::shell {

// Pixels per point from a scale the system reports: at least 1, and 1 for a
// reading that is not a number.
float pixels_per_point_from(float scale);

ImVec2 to_pixels(ImVec2 points, float pixels_per_point);
ImVec2 to_points(ImVec2 pixels, float pixels_per_point);
// A length in points as whole pixels for the window system (rounded).
int whole_pixels(float points, float pixels_per_point);

// The back end fills a frame's display size and pointer in window pixels;
// this turns them into points and renders the frame at `pixels_per_point`,
// so that text and controls keep their size in points on a scaled desktop.
// Runs once per frame, after every input of the frame is in `io`.
void io_to_points(ImGuiIO& io, float pixels_per_point);

// The desktop's scale as the window system reports it (GLFW must be up).
float desktop_pixels_per_point();

}  // namespace kivo::shell
