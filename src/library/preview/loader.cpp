/*
 * Turns queued preview requests into pictures on a background thread, one at a time, until either
 * channel closes.
 */
#include "library/preview/loader.hpp"

namespace kivo::library {

void load_thumbnails(Receiver<PreviewRequest> requests, Sender<Preview> previews, Waker waker,
                     FirstFrameReader first_frame) {
    while (auto request = requests.recv()) {
        auto picture = load_preview(request->path, first_frame);
        if (!picture) continue;  // the tile keeps its placeholder
        if (!previews.send(Preview{std::move(request->path), request->modified, std::move(*picture)})) return;
        // Comes after the send, so the woken UI finds the preview already waiting.
        waker.wake();
    }
}

JoinHandle<void> start_library_loader(Receiver<PreviewRequest> requests, Sender<Preview> previews, Waker waker,
                                      FirstFrameReader first_frame) {
    // `mutable` lets the body move the channel ends out, so they close as soon as
    // `load_thumbnails` returns.
    return spawn("library loader", [requests = std::move(requests), previews = std::move(previews),
                                    waker = std::move(waker), first_frame = std::move(first_frame)]() mutable {
        load_thumbnails(std::move(requests), std::move(previews), std::move(waker), std::move(first_frame));
    });
}

}  // namespace kivo::library
