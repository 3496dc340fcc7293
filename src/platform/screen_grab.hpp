#pragma once
// Grabbing pixels of the root window: XShm when the server shares memory with
// us, XGetImage otherwise. The shared segment and the connection are kept
// between grabs, so a capture pays no page faults for a fresh 33 MB buffer.

#include <cstddef>
#include <cstdint>

#include "core/error.hpp"
#include "core/image.hpp"

namespace kivo::platform {

enum class GrabMethod { Auto, Shm, GetImage };

// Copies the rectangle of the root window into `out` as opaque RGBA, reusing
// `out`'s pixel buffer when it is large enough. Safe from any thread (one
// grab at a time). `method` other than Auto forces that path (benchmarks).
// `count` pixels as the server lays out 32-bit true colour (B, G, R, unused
// in memory) to RGBA with alpha 255. The two ranges must not overlap.
void bgrx_to_rgba(const std::uint32_t* src, std::uint32_t* dst, std::size_t count);

Result<void> grab_screen(std::int32_t x, std::int32_t y, std::uint32_t width, std::uint32_t height,
                         RgbaImage& out, GrabMethod method = GrabMethod::Auto);

}  // namespace kivo::platform
