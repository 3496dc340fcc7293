#pragma once
// Opening a picture of the library in the editor: with its marks when its
// companions are whole, else as a plain picture.

#include <filesystem>
#include <functional>
#include <memory>
#include <optional>

#include "core/channel.hpp"
#include "core/error.hpp"
#include "core/thread.hpp"
#include "core/waker.hpp"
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

using ReadLibraryPicture = std::function<Result<Editor>(const std::filesystem::path& path)>;

// A library picture read (by open_library_picture, unless told otherwise) on
// the worker "picture opening": the marks of a picture may hold large
// pictures of their own, and no frame waits while they decode. The waker asks
// for the frame that takes the result.
class PictureOpening {
public:
    PictureOpening(std::filesystem::path path, Waker wake, ReadLibraryPicture read = default_read());
    const std::filesystem::path& path() const { return path_; }
    // The opened editor, or why it did not open, once the worker ended; none
    // before, and none after it was taken once.
    std::optional<Result<Editor>> take();
    // Waits for the worker; its result is dropped.
    void join();
    // open_library_picture with the desktop's clipboard.
    static ReadLibraryPicture default_read();

private:
    std::filesystem::path path_;
    Receiver<bool> opened_;  // said once the worker has its result
    JoinHandle<Result<Editor>> worker_;
};

}  // namespace kivo::editor
