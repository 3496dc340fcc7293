#pragma once
// Where a mark lies on its picture: its box, whether a point hits it, its
// handle corners, moving it, and how it meets a selected area. Every value is
// in picture pixels; a mark's rotation turns it clockwise about the centre of
// its box.

#include <array>

#include "editor/model/annotation.hpp"

namespace kivo::editor::model {

// Axis-aligned, in the mark's own unrotated frame.
struct Box {
    float min_x = 0.0f, min_y = 0.0f, max_x = 0.0f, max_y = 0.0f;
    bool operator==(const Box&) const = default;
};

Box bounds(const Annotation& a);
P centre(const Annotation& a);
// The box itself when the mark is upright, else the upright box around its turned corners.
Box turned_box(const Annotation& a);
// (x, y) turned clockwise by `angle` about `about`.
P rotate_about(P p, P about, float angle);

bool hit_test(const Annotation& a, P p, float tolerance);
// Top-left, top-right, bottom-right, bottom-left of the box grown by `margin`, turned.
std::array<P, 4> corners(const Annotation& a, float margin);
void translate(Annotation& a, float dx, float dy);
// The padded, turned box and the area overlap strictly.
bool covers_area(const Annotation& a, float x0, float y0, float x1, float y1);
// The padded, turned box lies inside the area, with half a pixel of slack.
bool inside_area(const Annotation& a, float x0, float y0, float x1, float y1);

}  // namespace kivo::editor::model
