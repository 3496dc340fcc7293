#pragma once
// What every video file is made from: pictures with their times, sent by a
// producer (the recording's capture thread, an export's decoder) to one
// writer over a frame channel of four places.

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <mutex>
#include <vector>

#include "core/channel.hpp"
#include "core/image.hpp"

namespace kivo::recorder {

// The few picture buffers a recording goes round with: a frame's memory
// comes back here when the writer is done with it, so that the capture
// thread neither allocates nor clears 8 MB for every frame. Shared by the
// capture thread (takes) and the writer (gives back through dropped frames).
class FramePool {
public:
    explicit FramePool(std::size_t keep) : keep_(keep) {}

    // Makes the pool hold `count` buffers of w x h pictures (no more than it
    // keeps), their pages touched now: a recording fills its pools before the
    // first frame, so that no frame waits for fresh memory.
    void fill(std::uint32_t width, std::uint32_t height, std::size_t count);
    // A w x h picture on a kept buffer when there is one. Its bytes are what
    // its last user left there: the taker overwrites every one of them.
    RgbaImage take(std::uint32_t width, std::uint32_t height);
    // Keeps `pixels` for a later take, or frees them when enough are kept.
    void give_back(std::vector<std::uint8_t> pixels);
    std::size_t kept() const;

private:
    mutable std::mutex mutex_;
    std::vector<std::vector<std::uint8_t>> free_;
    std::size_t keep_;
};

struct CapturedFrame {
    RgbaImage image;
    // Since the start of the recording, pauses left out; for an export, since
    // the start of the exported range.
    std::chrono::nanoseconds time{0};
    // Where the picture's memory goes when the frame is dropped; none: freed.
    std::shared_ptr<FramePool> pool;

    CapturedFrame() = default;
    CapturedFrame(RgbaImage picture, std::chrono::nanoseconds at, std::shared_ptr<FramePool> home = {})
        : image(std::move(picture)), time(at), pool(std::move(home)) {}
    // A copy owns its own memory.
    CapturedFrame(const CapturedFrame& other) : image(other.image), time(other.time) {}
    CapturedFrame(CapturedFrame&& other) noexcept = default;
    CapturedFrame& operator=(const CapturedFrame& other) {
        if (this != &other) *this = CapturedFrame(other);
        return *this;
    }
    CapturedFrame& operator=(CapturedFrame&& other) noexcept;
    ~CapturedFrame() { give_back(); }

private:
    void give_back() noexcept;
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
