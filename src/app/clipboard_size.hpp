#pragma once
// The size of the picture on the clipboard, which the New menu and the New
// Image window offer: read on the thread "clipboard size", because the
// clipboard's owner is another program that may answer late or never. The
// window opens at once and takes the size when it comes; a read still
// waiting when the program ends is cut short.

#include <functional>
#include <memory>
#include <optional>

#include "core/channel.hpp"
#include "core/image.hpp"
#include "core/thread.hpp"
#include "core/waker.hpp"
#include "platform/selection_transfer.hpp"

namespace kivo::app {

// Reads the size on the worker; none without a picture (or when cut short).
using ReadClipboardSize = std::function<std::optional<PictureSize>(const platform::TransferStop& stop)>;

class ClipboardSizeRead {
public:
    ClipboardSizeRead(ReadClipboardSize read, Waker waker);
    ~ClipboardSizeRead();  // cut short, and its worker joined
    ClipboardSizeRead(const ClipboardSizeRead&) = delete;
    ClipboardSizeRead& operator=(const ClipboardSizeRead&) = delete;

    // The picture's size, once, when it has been read; none while it is read
    // and when the clipboard holds no picture (done() tells them apart).
    std::optional<PictureSize> take();
    // Whether the worker has said all it will.
    bool done() const { return done_; }

private:
    std::shared_ptr<platform::TransferStop> stop_ = std::make_shared<platform::TransferStop>();
    Receiver<std::optional<PictureSize>> size_;
    JoinHandle<void> worker_;
    bool done_ = false;
};

}  // namespace kivo::app
