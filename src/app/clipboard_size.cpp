/*
 * Runs one read on a worker thread and hands its result over at most once, through a channel that
 * take() polls without blocking.
 */
#include "app/clipboard_size.hpp"

#include <utility>

namespace kivo::app {

ClipboardSizeRead::ClipboardSizeRead(ReadClipboardSize read, Waker waker) {
    auto [sender, receiver] = channel<std::optional<PictureSize>>();
    size_ = std::move(receiver);
    worker_ = spawn("clipboard size", [read = std::move(read), waker = std::move(waker), stop = stop_,
                                       sender = std::move(sender)] {
        // Sent before the wake, so that the frame it causes finds the size.
        sender.send(read(*stop));
        waker.wake();
    });
}

ClipboardSizeRead::~ClipboardSizeRead() {
    // The stop goes first: a join alone would last as long as the read.
    stop_->stop();
    (void)worker_.join();
}

std::optional<PictureSize> ClipboardSizeRead::take() {
    if (done_) return std::nullopt;
    auto size = size_.try_recv();
    if (!size) {
        // A worker that ended without a word (it failed) has no size to give.
        done_ = size.error() == TryRecvError::Disconnected;
        return std::nullopt;
    }
    done_ = true;
    return *size;
}

}  // namespace kivo::app
