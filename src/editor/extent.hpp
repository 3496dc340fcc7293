#pragma once
// Growing a mark's box by how far its stroke reaches.

#include "editor/model/geometry.hpp"

namespace kivo::editor {

model::Box grown(model::Box b, float margin);

}  // namespace kivo::editor
