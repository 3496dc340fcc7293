#pragma once
// The library loader: one thread for the whole process that makes previews
// in the order they are asked for and hands them back over a channel. The
// library asks once per path and file time; the time only travels with the
// answer so that the receiver knows which version of the file it shows.

#include <cstdint>
#include <filesystem>

#include "core/channel.hpp"
#include "core/image.hpp"
#include "core/thread.hpp"
#include "core/waker.hpp"
#include "library/preview/preview.hpp"

namespace kivo::library {

struct PreviewRequest {
    std::filesystem::path path;
    std::int64_t modified = 0;
};

struct Preview {
    std::filesystem::path path;
    std::int64_t modified = 0;
    RgbaImage picture;
};

// The loader's body: serves requests until every request sender is gone or
// the receiver of the previews is; a path whose preview fails gets no answer.
// Each preview sent wakes the UI.
void load_thumbnails(Receiver<PreviewRequest> requests, Sender<Preview> previews, Waker waker,
                     FirstFrameReader first_frame = {});

// Starts `load_thumbnails` on the thread "library loader".
JoinHandle<void> start_library_loader(Receiver<PreviewRequest> requests, Sender<Preview> previews, Waker waker,
                                      FirstFrameReader first_frame = {});

}  // namespace kivo::library
