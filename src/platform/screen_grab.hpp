#pragma once
// Grabbing pixels of the root window: XShm when the server shares memory with
// us, XGetImage otherwise. The connection and the shared segments are kept
// between grabs, so a capture pays no page faults for a fresh 33 MB buffer.

#include <cstddef>
#include <cstdint>

#include "core/bgrx_image.hpp"
#include "core/error.hpp"
#include "core/image.hpp"

namespace kivo::platform {

enum class GrabMethod { Auto, Shm, GetImage };

// The conversion lives in core; callers of the grab find it here too.
using kivo::bgrx_to_rgba;

// The rectangle of the root window in the server's own order. Over shared
// memory the frame is the segment the server wrote, with no copy of ours; it
// goes back for the next grab when the frame's last copy is dropped. Safe from
// any thread; `method` other than Auto forces that path (tests, benchmarks).
Result<BgrxImage> grab_frame(std::int32_t x, std::int32_t y, std::uint32_t width, std::uint32_t height,
                             GrabMethod method = GrabMethod::Auto);

// Readies the grab of this rectangle: unless a kept segment fits it already,
// grabs it once and reads the frame through, so that the next grab finds its
// shared memory's pages in place on both sides of the connection. A first
// grab at 4K otherwise pays for 33 MB of fresh pages twice (the server's
// writes and our first reads), hundreds of milliseconds on a busy machine.
Result<void> warm_grab(std::int32_t x, std::int32_t y, std::uint32_t width, std::uint32_t height);

// The same rectangle copied into `out` as opaque RGBA, reusing `out`'s pixel
// buffer when it is large enough.
Result<void> grab_screen(std::int32_t x, std::int32_t y, std::uint32_t width, std::uint32_t height,
                         RgbaImage& out, GrabMethod method = GrabMethod::Auto);

}  // namespace kivo::platform
