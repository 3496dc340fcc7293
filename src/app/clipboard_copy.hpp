#pragma once
// A picture put on the clipboard by a worker of its own, so that no frame
// waits for its decoder or the PNG encoder: a new capture, or a library
// picture read from its file. A copy started while the last one still runs
// offers its picture after that one, so the clipboard ends with the newest.

#include <functional>
#include <optional>
#include <string>

#include "core/channel.hpp"
#include "core/error.hpp"
#include "core/image.hpp"
#include "core/thread.hpp"
#include "core/waker.hpp"

namespace kivo::app {

using CopyImage = std::function<Result<void>(const RgbaImage& picture)>;
// The work of one copy, on the worker: the picture made or read, and put on
// the clipboard.
using CopyWork = std::function<Result<void>()>;

struct ClipboardCopy {
    JoinHandle<void> worker;
    Receiver<Result<void>> taken;  // whether the clipboard took the picture, or why not
    // The notice while the copy runs, and the one it becomes when the
    // clipboard took the picture (if nothing has replaced it meanwhile).
    std::string notice;
    std::string copied_notice;
    // When the copy failed: the notice's words before the reason; none
    // leaves the notice as it is.
    std::string failed_notice;
};

// Starts `work` after `previous` (joined first by the worker, when there is
// one). A failure is logged as a warning; `wake` asks for a frame at the end.
// The notices are left empty.
ClipboardCopy start_clipboard_copy(CopyWork work, std::optional<JoinHandle<void>> previous, Waker wake);

}  // namespace kivo::app
