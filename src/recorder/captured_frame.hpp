#pragma once
// What every video file is made from: pictures with their times, sent by a
// producer (the recording's capture thread, an export's decoder) to one
// writer over a frame channel of four places.

#include <chrono>
#include <cstddef>

#include "core/channel.hpp"
#include "core/image.hpp"

namespace kivo::recorder {

struct CapturedFrame {
    RgbaImage image;
    // Since the start of the recording, pauses left out; for an export, since
    // the start of the exported range.
    std::chrono::nanoseconds time{0};
};

inline constexpr std::size_t kFrameChannelCapacity = 4;

using FrameSender = Sender<CapturedFrame>;
using FrameReceiver = Receiver<CapturedFrame>;

// A recording sends with `try_send` and drops a frame that finds the channel
// full; an export waits with `send`. Dropping the sender ends the stream.
inline Channel<CapturedFrame> frame_channel() { return bounded_channel<CapturedFrame>(kFrameChannelCapacity); }

// The time in seconds, for the writers' arithmetic.
inline double seconds_of(std::chrono::nanoseconds t) { return std::chrono::duration<double>(t).count(); }

}  // namespace kivo::recorder
