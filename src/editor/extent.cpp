#include "editor/extent.hpp"

#include <algorithm>

namespace kivo::editor {

model::Box extent(const model::Annotation& a) {
    if (a.rotation == 0.0f) return model::bounds(a);
    const auto c = model::corners(a, 0.0f);
    model::Box b{c[0].x, c[0].y, c[0].x, c[0].y};
    for (const auto& p : c) {
        b.min_x = std::min(b.min_x, p.x);
        b.min_y = std::min(b.min_y, p.y);
        b.max_x = std::max(b.max_x, p.x);
        b.max_y = std::max(b.max_y, p.y);
    }
    return b;
}

model::Box grown(model::Box b, float margin) {
    return {b.min_x - margin, b.min_y - margin, b.max_x + margin, b.max_y + margin};
}

}  // namespace kivo::editor
