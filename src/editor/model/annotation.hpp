#pragma once
// One editable mark on a picture: its kind with colour, stroke and turn.

#include <string>

#include "core/color.hpp"
#include "core/error.hpp"
#include "editor/model/kind.hpp"

namespace kivo::editor::model {

// Straight (not premultiplied) RGBA.
using Rgba = Rgba8;

struct Annotation {
    Kind kind;
    Rgba color{0, 0, 0, 255};
    float width = 0.0f;
    bool filled = false;
    // Radians about the centre of the mark's bounds, clockwise on the picture.
    float rotation = 0.0f;

    bool operator==(const Annotation&) const = default;

    // Appends the compact JSON object; fails only when an embedded picture
    // cannot be encoded.
    Result<void> serialize_compact(std::string& out) const;
};

}  // namespace kivo::editor::model
