#pragma once
// The system clipboard as the editor uses it, behind an interface so that
// tests can hand the editor a clipboard of their own.

#include <cstdint>
#include <memory>
#include <optional>
#include <vector>

#include "core/error.hpp"
#include "core/image.hpp"

namespace kivo::editor {

class Clipboard {
public:
    virtual ~Clipboard() = default;
    // Puts a straight RGBA picture on the clipboard; the error text says why it was refused.
    virtual Result<void> put_image(const RgbaImage& picture) = 0;
    // The first picture: the first copied picture file, else the clipboard's own picture.
    virtual std::optional<RgbaImage> image() = 0;
    // Every copied picture file, else the clipboard's own picture, else
    // nothing; a picture on the clipboard that was refused says why.
    virtual Result<std::vector<RgbaImage>> images() = 0;
};

// The desktop's clipboard (GTK on the desktop thread).
std::shared_ptr<Clipboard> system_clipboard();

// SipHash-1-3 (keys 0) over the width and height (u32 LE), the pixel buffer's
// length (u64 LE) and the pixels: recognises our own copy when it comes back.
std::uint64_t picture_fingerprint(const RgbaImage& picture);
// The fingerprint of the clipboard's first picture; none when it holds no picture.
std::optional<std::uint64_t> clipboard_fingerprint(Clipboard& clipboard);

}  // namespace kivo::editor
