#pragma once
// The system clipboard as the editor uses it, behind an interface so that
// tests can hand the editor a clipboard of their own. The editor only writes
// to it: reading means waiting on the program that owns it, which may answer
// late or never, so the host reads it on a worker (Ctrl+V, the Paste button).

#include <cstdint>
#include <functional>
#include <memory>

#include "core/error.hpp"
#include "core/image.hpp"

namespace kivo::editor {

// Whether the clipboard has changed hands since the check was made.
using ClipboardChanged = std::function<bool()>;

class Clipboard {
public:
    virtual ~Clipboard() = default;
    // Puts a straight RGBA picture on the clipboard; the error text says why it was refused.
    virtual Result<void> put_image(const RgbaImage& picture) = 0;
    // Starts watching the clipboard as it is now, without reading it.
    virtual ClipboardChanged watch() = 0;
};

// The desktop's clipboard (GTK on the desktop thread).
std::shared_ptr<Clipboard> system_clipboard();

// SipHash-1-3 (keys 0) over the width and height (u32 LE), the pixel buffer's
// length (u64 LE) and the pixels: recognises our own copy when it comes back.
std::uint64_t picture_fingerprint(const RgbaImage& picture);

}  // namespace kivo::editor
