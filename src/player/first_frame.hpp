#pragma once
// A video's first frame for a library preview, read on the caller's thread
// with a source and a decoder of its own that end with the call.

#include <filesystem>

#include "core/error.hpp"
#include "core/image.hpp"

namespace kivo::player {

// An MP4's frame 0, or a GIF's first frame (only that much of it is read).
Result<RgbaImage> read_first_frame(const std::filesystem::path& path);

}  // namespace kivo::player
