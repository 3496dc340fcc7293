#pragma once
// The upright box a mark covers on the picture, its turn included.

#include "editor/model/geometry.hpp"

namespace kivo::editor {

// The mark's bounds when it is upright, else the box around its turned corners.
model::Box extent(const model::Annotation& a);
model::Box grown(model::Box b, float margin);

}  // namespace kivo::editor
