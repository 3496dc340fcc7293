#pragma once
// Whether libx264 and libavcodec's H.264 decoder start in this process. Both
// are linked in, so this fails only on a broken installation; an MP4 recording
// asks before it starts so that the user hears why video is not possible.

#include "core/error.hpp"

namespace kivo::h264 {

// Tried once per process; later calls give the first answer.
Result<void> check_video_libraries();

// "Video needs the H.264 libraries (...), which could not be started".
Error libraries_error();

}  // namespace kivo::h264
