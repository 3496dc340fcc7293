#pragma once
// A finished picture that is encoded and then dropped (a save, an export, a
// guide step) is rendered into storage kept between such renders. They run
// on a new thread each time, and a fresh 4K picture's pages cost far more on
// a busy machine than the render that fills them.

#include <span>

#include "core/image.hpp"
#include "editor/model/project.hpp"

namespace kivo::editor::render {

class KeptRender {
public:
    // Renders into the kept storage (or new storage when another render
    // holds it); every pixel of the result is written by this render.
    KeptRender(const RgbaImage& picture, std::span<const model::Annotation> annotations,
               const model::Effects& effects);
    // Gives the storage back for the next render, unless it is too large to keep.
    ~KeptRender();
    KeptRender(const KeptRender&) = delete;
    KeptRender& operator=(const KeptRender&) = delete;

    const RgbaImage& image() const { return image_; }

private:
    RgbaImage image_;
};

}  // namespace kivo::editor::render
