#pragma once
// Saving a picture: the picture rendered with its marks, in the format its
// file name asks for, and beside it in ".kivo" the untouched original (PNG)
// and the editable project (compact JSON). Every file is written under a
// hidden temporary name and renamed into place, so that whenever the program
// stops each file is whole: the old one or the new one.

#include <cstdint>
#include <filesystem>
#include <span>

#include "core/error.hpp"
#include "core/image.hpp"
#include "editor/model/project.hpp"

namespace kivo::editor {

// Renders and writes the picture, then its companions; the error of the first
// step that failed. A failed picture write leaves the old companions alone.
Result<void> save_edit(const std::filesystem::path& path, const RgbaImage& picture,
                       std::span<const model::Annotation> annotations, const model::Effects& effects,
                       std::uint32_t next_step, bool base_changed);

// Encodes one picture by the path's extension (ASCII case ignored): "jpg",
// "jpeg" and "bmp" flattened on white; "pdf" one page; the others keep alpha.
Result<void> write_picture(const RgbaImage& picture, const std::filesystem::path& path);
Result<std::vector<std::uint8_t>> encode_picture(const RgbaImage& picture, const std::filesystem::path& path);
// The picture rendered with its marks and effects, encoded as encode_picture()
// does. A PNG of a picture the render only takes through the premultiplied
// form is written from the picture itself, a row converted at a time: saving
// a transparent picture makes no second copy of it.
Result<std::vector<std::uint8_t>> encode_rendered(const RgbaImage& picture,
                                                  std::span<const model::Annotation> annotations,
                                                  const model::Effects& effects, const std::filesystem::path& path);

// Each pixel laid on white (round half away from zero); alpha becomes 255.
RgbaImage flatten_on_white(const RgbaImage& picture);

}  // namespace kivo::editor
