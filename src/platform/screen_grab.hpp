#pragma once
// Grabbing pixels of the root window: XShm when the server shares memory with
// us, XGetImage otherwise. The shared segment and the connection are kept
// between grabs, so a capture pays no page faults for a fresh 33 MB buffer.

#include <cstdint>

#include "core/error.hpp"
#include "core/image.hpp"

namespace kivo::platform {

enum class GrabMethod { Auto, Shm, GetImage };

// Copies the rectangle of the root window into `out` as opaque RGBA, reusing
// `out`'s pixel buffer when it is large enough. Safe from any thread (one
// grab at a time). `method` other than Auto forces that path (benchmarks).
Result<void> grab_screen(std::int32_t x, std::int32_t y, std::uint32_t width, std::uint32_t height,
                         RgbaImage& out, GrabMethod method = GrabMethod::Auto);

}  // namespace kivo::platform
