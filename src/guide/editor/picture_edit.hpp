#pragma once
// A step picture being marked up in the embedded annotation editor.

#include <cstddef>
#include <memory>

#include "editor/editor.hpp"
#include "guide/shot.hpp"

namespace kivo::guide::editor {

struct PictureEdit {
    std::unique_ptr<::kivo::editor::Editor> editor;
    // The edit's original when the step had an edit, else the step's picture.
    ShotRef opened_on;
    // The picture handed to the editor: a different one afterwards means it
    // was cropped, resized or rotated.
    ::kivo::editor::SharedPicture base;
    std::size_t step = 0;
};

}  // namespace kivo::guide::editor
