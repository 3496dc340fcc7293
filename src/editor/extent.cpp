/*
 * Widens a box by the same margin on all four sides.
 */
#include "editor/extent.hpp"

namespace kivo::editor {

model::Box grown(model::Box b, float margin) {
    return {b.min_x - margin, b.min_y - margin, b.max_x + margin, b.max_y + margin};
}

}  // namespace kivo::editor
