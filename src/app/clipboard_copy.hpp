#pragma once
// A new capture put on the clipboard by a worker of its own, so that no frame
// waits for the PNG encoder. A copy started while the last one still runs
// offers its picture after that one, so the clipboard ends with the newest.

#include <functional>
#include <string>

#include "core/channel.hpp"
#include "core/image.hpp"
#include "core/thread.hpp"
#include "core/waker.hpp"
#include "editor/editor.hpp"

namespace kivo::app {

using CopyImage = std::function<Result<void>(const RgbaImage& picture)>;

struct ClipboardCopy {
    JoinHandle<void> worker;
    Receiver<bool> taken;  // true when the clipboard took the picture
    // The capture's notice while the copy runs, and the one it becomes when
    // the clipboard took the picture (if nothing has replaced it meanwhile).
    std::string notice;
    std::string copied_notice;
};

// Starts the copy after `previous` (joined first by the worker, when there is
// one). A refusal is logged as a warning; `wake` asks for a frame at the end.
// The notices are left empty.
ClipboardCopy start_clipboard_copy(CopyImage copy, editor::SharedPicture picture,
                                   std::optional<JoinHandle<void>> previous, Waker wake);

}  // namespace kivo::app
