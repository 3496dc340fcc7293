#pragma once
// Opening a picture of the library in the editor: with its marks when its
// companions are whole, else as a plain picture.

#include <filesystem>
#include <memory>

#include "core/error.hpp"
#include "editor/editor.hpp"

namespace kivo::editor {

// The unedited picture with the stored project when both companions read and
// parse and belong to the picture's last save; otherwise the picture file
// itself, with no marks, whose base counts as changed. Companions that exist
// but go unused are first set aside as "{name}.bak", since the next save would
// overwrite a good unedited picture, and the editor's notice tells the user so
// (whether the companions were damaged or whole but from an earlier save).
// Fails only when the picture file cannot be decoded: "cannot open {path}".
Result<Editor> open_library_picture(const std::filesystem::path& path,
                                    std::shared_ptr<Clipboard> clipboard = system_clipboard());

}  // namespace kivo::editor
