#pragma once
// Whether the clipboard has changed hands since a moment: another copy (in
// this program or any other) or its owner gone. Learnt from the X server's
// notices on a connection of the watch's own, never from the clipboard's
// owner, so that asking never waits on another program: the UI thread may.

#include <memory>

namespace kivo::platform {

class ClipboardWatch {
public:
    // Watches from now on.
    ClipboardWatch();
    ~ClipboardWatch();
    ClipboardWatch(const ClipboardWatch&) = delete;
    ClipboardWatch& operator=(const ClipboardWatch&) = delete;

    // True once the clipboard has changed hands since the watch began; true
    // as well when that cannot be learnt (no X server, or one without XFixes).
    bool changed();

private:
    struct Connection;
    std::unique_ptr<Connection> connection_;
    bool changed_ = false;
};

}  // namespace kivo::platform
