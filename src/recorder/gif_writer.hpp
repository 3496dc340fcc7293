#pragma once
// Frames to a looping animated GIF. Each frame is held back until the next
// one arrives, since a GIF frame's delay is the time to the next; identical
// frames are skipped; later frames carry only the rectangle that changed,
// with unchanged pixels transparent over what is already shown, and cropped
// further to the pixels whose shown colour changes. The first frame's colours
// are the file's global table, which later frames reuse where they fit.

#include <atomic>
#include <chrono>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <vector>

#include "core/error.hpp"
#include "core/gif_animation.hpp"
#include "core/image.hpp"
#include "core/kept_buffers.hpp"
#include "core/unique_fd.hpp"
#include "recorder/captured_frame.hpp"
#include "recorder/gif_display.hpp"
#include "recorder/gif_quantize.hpp"
#include "resize/resize.hpp"

namespace kivo::recorder {

// round(t × 100) of a time in seconds, halves away from zero, saturated; a
// negative time gives 0. Delays are differences of these, so they never drift.
std::uint64_t centiseconds(double seconds);

// The output file behind an 8 KiB buffer; the first failure is kept.
struct BufferedFile {
    UniqueFd file;
    std::vector<std::uint8_t> buffer;
    std::optional<Error> error;

    bool write(std::span<const std::uint8_t> bytes);
    Result<void> flush();
};

struct GifSize {
    std::uint32_t width = 0;
    std::uint32_t height = 0;
    bool operator==(const GifSize&) const = default;
};

struct GifSink {
    std::filesystem::path path;
    std::unique_ptr<BufferedFile> out;  // before the encoder, which writes into it until it goes
    std::optional<GifAnimation> encoder;
    GifSize canvas;  // the first written frame's size; later frames are resized to it
    std::optional<GifSize> last_source;
    std::optional<resize::Resampler> resampler;
    std::optional<RgbaImage> shown;  // the source pixels behind what a viewer sees after the frames so far
    std::optional<GifDisplay> display;  // the palette colours a viewer sees
    GifPaletteMemory palette_memory;
    // Kept from frame to frame: a frame's changed pixels and its picture
    // resized to the canvas.
    KeptBytes patch;
    RgbaImage resized;
    std::uint8_t tolerance = 0;      // how far a channel may move and still count as unchanged
    int palette_size = 256;
};

// "writing the GIF file" over the encoder's error, or over the file's own
// error when the encoder failed because the file did.
Error gif_error_context(const GifSink& sink, Error encoder_error);

// Writes one frame whose delay runs to `next_time` (centiseconds).
Result<void> write_gif_frame(GifSink& sink, const CapturedFrame& frame, std::uint64_t next_time);

// `palette_size`: 64, 128 or 256; `tolerance` 0 for recordings; `end_time`:
// where the last frame ends, when known (an export's range).
Result<void> write_gif(FrameReceiver frames, const std::filesystem::path& path, const std::atomic<bool>& stop,
                       int palette_size, std::uint8_t tolerance,
                       std::optional<std::chrono::nanoseconds> end_time = std::nullopt);

}  // namespace kivo::recorder
