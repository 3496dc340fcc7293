#pragma once
// A screen recording's two threads. The capture thread grabs the region at
// the frame rate and hands each picture over without ever waiting; the
// encoder thread runs a writer on those pictures and says how it went. They
// share with the UI thread only the frame channel and the flags.

#include <atomic>
#include <chrono>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "core/clock.hpp"
#include "core/error.hpp"
#include "core/image.hpp"
#include "core/thread.hpp"
#include "recorder/captured_frame.hpp"

namespace kivo::recorder {

// Set by the UI, read by the threads; the encoder thread sets `stop` too.
struct RecordingFlags {
    std::atomic<bool> stop{false};
    std::atomic<bool> pause{false};
    std::atomic<bool> discard{false};
    // The UI has shown the frame in which the selection overlay gave way to
    // the bar: from then on a grab no longer sees the overlay.
    std::atomic<bool> bar_shown{false};
};

// How the capture thread kept time, for the log and the benchmark.
struct RecordingCounters {
    std::atomic<std::uint64_t> sent{0};
    std::atomic<std::uint64_t> dropped{0};  // found the channel full
    std::atomic<std::uint64_t> skipped{0};  // their moment passed before they were grabbed
};

// A monitor as the capture thread uses it.
struct RecordingMonitor {
    std::optional<float> scale;  // none when it cannot be read
    std::uint32_t width = 0;     // physical pixels
    std::uint32_t height = 0;
    // Grabs a rectangle in physical pixels relative to the monitor's top-left
    // pixel, pointer sprite included, into `picture` (its buffer reused):
    // every pixel is written.
    std::function<Result<void>(std::uint32_t x, std::uint32_t y, std::uint32_t w, std::uint32_t h, RgbaImage& picture)>
        grab;
};

struct LogicalPoint {
    std::int32_t x = 0, y = 0;
};

// What the capture thread reads of the desktop and of time; tests fake it.
class RecordingScreen {
public:
    virtual ~RecordingScreen() = default;
    virtual std::optional<RecordingMonitor> monitor_at_origin(std::int32_t x, std::int32_t y) = 0;
    // The pointer in logical points; none when it cannot be read.
    virtual std::optional<LogicalPoint> cursor() = 0;
    virtual Clock::Instant now() = 0;
    virtual void sleep(std::chrono::nanoseconds duration) = 0;
};

struct RegionPoints {
    std::uint32_t x = 0, y = 0, width = 0, height = 0;
};

struct RecordingSettings {
    FrameSender frames;
    std::shared_ptr<RecordingFlags> flags;
    std::shared_ptr<RecordingCounters> counters = std::make_shared<RecordingCounters>();
    std::int32_t monitor_x = 0;  // logical origin
    std::int32_t monitor_y = 0;
    std::uint32_t max_width = 320;
    std::uint32_t fps = 30;
    bool is_gif = false;
    RegionPoints region;
    bool highlight_cursor = false;
};

struct RecordingOutput {
    FrameReceiver frames;
    std::filesystem::path path;  // the reserved final name
    std::shared_ptr<RecordingFlags> flags;
    JoinHandle<Result<void>> capture;
    int palette_size = 256;
    std::uint32_t fps = 30;
    bool is_gif = false;
};

// What a finished encoder thread wrote.
struct RecordingSaved {
    std::filesystem::path path;
    std::optional<std::string> stopped_early;  // why it ended before the user stopped it
};

// ---- The capture thread and its arithmetic.

struct PixelRect {
    std::uint32_t x = 0, y = 0, width = 0, height = 0;
    bool operator==(const PixelRect&) const = default;
};

// The region in physical pixels at `scale` (at least 1), halves rounded away
// from zero, sides at least 2, and held inside a monitor of `monitor_width`
// x `monitor_height` pixels: rounding the edge and the side apart could
// otherwise reach one pixel past it, and then no grab would succeed.
PixelRect physical_region(RegionPoints region, float scale, std::uint32_t monitor_width,
                          std::uint32_t monitor_height);

struct FrameSize {
    std::uint32_t width = 0, height = 0;
    bool operator==(const FrameSize&) const = default;
};

// The size of every frame, fixed by the first grab of w x h.
FrameSize output_size(std::uint32_t width, std::uint32_t height, std::uint32_t max_width, std::uint32_t fps,
                      bool is_gif);
// The part of `region` that is grabbed for frames of `sent` size: a side one
// pixel longer than its frame (an odd side made even) loses its last row or
// column instead of every frame being resampled.
PixelRect grabbed_region(PixelRect region, FrameSize sent);

// When frame i is due, counted from the start, and the time it carries (the
// middle of its interval); both rounded up to whole nanoseconds.
std::chrono::nanoseconds frame_due(std::uint64_t i, std::uint32_t fps);
std::chrono::nanoseconds frame_time(std::uint64_t i, std::uint32_t fps);
// The frame whose interval holds `elapsed`.
std::uint64_t frame_at(std::chrono::nanoseconds elapsed, std::uint32_t fps);

// Paints the translucent yellow disc, 18 points across each way, at the
// pointer (logical points) over a picture of the region.
void paint_cursor_highlight(RgbaImage& picture, LogicalPoint cursor, std::int32_t monitor_x, std::int32_t monitor_y,
                            RegionPoints region);

// A thread that falls further behind than this (a stalled grab, a stopped
// process) leaves the gap out, as after a pause.
inline constexpr std::chrono::seconds kStallLimit{1};
// How long the first grab waits for the UI to show the bar.
inline constexpr std::chrono::milliseconds kBarWait{500};

Result<void> recording_capture_thread(RecordingSettings settings, RecordingScreen& screen);

// ---- The encoder thread.

// The writer's side, so that tests can run the thread without encoding.
struct RecordingWriters {
    std::function<Result<std::optional<Error>>(FrameReceiver, std::uint32_t fps, const std::filesystem::path& path,
                                               const std::atomic<bool>& stop)>
        mp4;
    std::function<Result<void>(FrameReceiver, const std::filesystem::path& path, const std::atomic<bool>& stop,
                               int palette_size)>
        gif;
    static RecordingWriters real();
};

// Writes the hidden part file, then moves it to the reserved name without
// replacing anything that appeared there. A discarded or failed recording
// leaves no part file behind (the reserved name is the caller's).
Result<RecordingSaved> recording_encoder_thread(RecordingOutput output,
                                                const RecordingWriters& writers = RecordingWriters::real());

// The error a discarded recording's thread ends with; the caller reports the discard.
inline constexpr const char* kDiscardedText = "the recording was discarded";

}  // namespace kivo::recorder
