#pragma once
// What the canvas paints over the marks: the eraser ring, the mark being
// drawn, the selection with its handles, the area, the picture handles or the
// edge-drag preview, the crop preview and the eyedropper's loupe. Each may ask
// for a pointer shape.

#include <optional>

#include <imgui.h>

#include "editor/canvas_gestures.hpp"
#include "editor/ui/painter.hpp"

namespace kivo::editor {

// What every overlay needs of the frame.
struct OverlayFrame {
    Painter painter;
    Mapping map;
    ImVec2 picture_min, picture_max;  // the displayed picture on screen
    std::optional<ImVec2> pointer;    // while it hovers over the canvas
    CanvasPointer shape = CanvasPointer::Default;
    bool shape_set = false;  // a handle asked for its shape
};

void paint_eraser_ring(OverlayFrame& f, const Editor& e);
void paint_pending_mark(OverlayFrame& f, const Editor& e, const LayerTextures& layers);
void paint_selection(OverlayFrame& f, const Editor& e);
void paint_area(OverlayFrame& f, const Editor& e);
void paint_picture_handles(OverlayFrame& f, const Editor& e);
void paint_edge_preview(OverlayFrame& f, const Editor& e);
void paint_crop_preview(OverlayFrame& f, const Editor& e);

}  // namespace kivo::editor
