/*
 * Turns a stream of captured frames into a looping GIF on disk. The loop in write_gif hands frames
 * to write_gif_frame, which fits each to the canvas, chooses between a whole picture and a patch,
 * quantizes it and passes it to the encoder, whose bytes go through BufferedFile to the
 * descriptor. GifSink holds the state between frames: `shown` is what the next frame is compared
 * with, so it has to change in step with what is encoded. The file is created only once the first
 * frame has been quantized, because its header needs that frame's colours.
 */
#include "recorder/gif_writer.hpp"

#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstring>
#include <limits>

#include "recorder/gif_quantize.hpp"
#include "recorder/output_file.hpp"

namespace kivo::recorder {

namespace fs = std::filesystem;

namespace {

constexpr std::size_t kBufferSize = 8192;
// In hundredths of a second, so half a second; it applies when no end time is given or the given
// one is not after the last frame.
constexpr std::uint64_t kLastFrameCentiseconds = 50;
constexpr std::uint64_t kMinDelay = 2;  // browsers play shorter delays slowly
constexpr std::uint64_t kMaxDelay = 65535;
constexpr std::size_t kPixelBytes = 4;

struct Rect {
    std::uint32_t left = 0, top = 0, width = 1, height = 1;
};

// Compares all four channels, alpha included, as ints so that the subtraction cannot wrap. With a
// tolerance of 3, 250 against 253 still counts as equal and 250 against 254 does not.
bool within(const std::uint8_t* a, const std::uint8_t* b, std::uint8_t tolerance) {
    for (std::size_t c = 0; c < kPixelBytes; ++c)
        if (std::abs(int(a[c]) - int(b[c])) > tolerance) return false;
    return true;
}

// The smallest rectangle holding every pixel that moved by more than the
// tolerance; the pixel at (0, 0) when none did.
Rect changed_rect(const RgbaImage& current, const RgbaImage& shown, std::uint8_t tolerance) {
    const std::size_t row_bytes = std::size_t(current.width) * kPixelBytes;
    std::optional<std::uint32_t> first_row, last_row;
    std::uint32_t left = current.width, right = 0;
    for (std::uint32_t y = 0; y < current.height; ++y) {
        const std::uint8_t* a = current.at(0, y);
        const std::uint8_t* b = shown.at(0, y);
        // Only a shortcut: a row of equal bytes would also pass the pixel scan below, at a higher
        // cost.
        if (std::memcmp(a, b, row_bytes) == 0) continue;
        std::uint32_t x0 = 0;
        while (x0 < current.width && within(a + x0 * kPixelBytes, b + x0 * kPixelBytes, tolerance)) ++x0;
        if (x0 == current.width) continue;
        // The scan from the right needs no bound of its own, because the pixel at x0 is known to
        // differ and stops it there at the latest.
        std::uint32_t x1 = current.width - 1;
        while (within(a + x1 * kPixelBytes, b + x1 * kPixelBytes, tolerance)) --x1;
        if (!first_row) first_row = y;
        last_row = y;
        left = std::min(left, x0);
        right = std::max(right, x1);
    }
    // A frame without changes still has to be written to carry its delay, so it gets the default 1
    // by 1 rectangle instead of an empty one.
    if (!first_row) return {};
    // Both ends are inclusive, hence the + 1: changes in columns 10 to 14 of row 3 alone give a
    // width of 5 and a height of 1.
    return {left, *first_row, right - left + 1, *last_row - *first_row + 1};
}

std::uint64_t changed_pixels(const RgbaImage& current, const RgbaImage& shown, std::uint8_t tolerance) {
    std::uint64_t count = 0;
    for (std::size_t i = 0; i < current.pixels.size(); i += kPixelBytes)
        count += !within(&current.pixels[i], &shown.pixels[i], tolerance);
    return count;
}

// The rectangle's pixels: a pixel within the tolerance of what is shown
// becomes transparent, any other is copied and becomes what is shown.
// Every byte of `out` is written: it holds the last frame's patch before.
void patch(const RgbaImage& current, RgbaImage& shown, Rect r, std::uint8_t tolerance, KeptBytes& out) {
    out.resize(std::size_t(r.width) * r.height * kPixelBytes);
    static constexpr std::uint8_t kTransparent[kPixelBytes] = {};
    for (std::uint32_t y = 0; y < r.height; ++y)
        for (std::uint32_t x = 0; x < r.width; ++x) {
            const std::uint8_t* now = current.at(r.left + x, r.top + y);
            std::uint8_t* seen = shown.at(r.left + x, r.top + y);
            std::uint8_t* put = &out[(std::size_t(y) * r.width + x) * kPixelBytes];
            // `shown` keeps its old value here, so slow drift adds up until it is drawn. With a
            // tolerance of 3, a channel going 100, 102, 104 is skipped at 102, then written at
            // 104, which is 4 away from the 100 still shown.
            if (within(now, seen, tolerance)) {
                std::memcpy(put, kTransparent, kPixelBytes);
                continue;
            }
            std::memcpy(put, now, kPixelBytes);
            std::memcpy(seen, now, kPixelBytes);
        }
}

// GIF stores sides and offsets in 16 bits; a larger value saturates at 65535 instead of wrapping.
std::uint16_t side(std::uint32_t v) { return std::uint16_t(std::min<std::uint32_t>(v, 0xFFFF)); }

Result<void> start_file(GifSink& sink, std::uint32_t width, std::uint32_t height, const std::vector<Rgb8>& global) {
    auto file = create_output_file(sink.path);
    if (!file) return fail(std::move(file.error()).context("creating the GIF file"));
    sink.out = std::make_unique<BufferedFile>();
    sink.out->file = std::move(*file);
    sink.out->buffer.reserve(kBufferSize);
    // The callback keeps this raw pointer. The heap object stays at its address even if the sink
    // is moved, but it must outlive the encoder.
    BufferedFile* out = sink.out.get();
    auto encoder = GifAnimation::create([out](std::span<const std::uint8_t> b) { return out->write(b); },
                                        side(width), side(height), global);
    if (!encoder) return fail(gif_error_context(sink, std::move(encoder.error())));
    sink.encoder.emplace(std::move(*encoder));
    if (auto looped = sink.encoder->put_loop_count(0); !looped)
        return fail(gif_error_context(sink, std::move(looped.error())));
    sink.canvas = {width, height};
    return {};
}

// The result refers either to the caller's frame or to sink.resized, which the next resize
// overwrites. The resampler is rebuilt only when the source size changes.
const RgbaImage& fitted(GifSink& sink, const RgbaImage& frame) {
    if (frame.width == sink.canvas.width && frame.height == sink.canvas.height) return frame;
    if (!sink.resampler || sink.resampler->src_width != frame.width || sink.resampler->src_height != frame.height)
        sink.resampler = resize::make_resampler(frame.width, frame.height, sink.canvas.width, sink.canvas.height);
    resize::resize_rgba(*sink.resampler, frame, sink.resized);
    return sink.resized;
}

GifFrame whole_frame(GifSink& sink, const RgbaImage& current) {
    GifFrame frame = quantize_gif_frame(current.pixels, side(current.width), side(current.height), sink.palette_size,
                                        std::nullopt, &sink.palette_memory);
    sink.shown = current;
    sink.display = display_of(frame);
    return frame;
}

}  // namespace

std::uint64_t centiseconds(double seconds) {
    const double cs = std::round(seconds * 100);
    // Written as a negation so that NaN ends up here too, not just zero and negative times.
    if (!(cs > 0)) return 0;
    // The literal becomes 2^64 as a double; converting a value that large to a 64-bit integer
    // would be undefined, so it saturates.
    if (cs >= 18446744073709551615.0) return std::numeric_limits<std::uint64_t>::max();
    return std::uint64_t(cs);
}

bool BufferedFile::write(std::span<const std::uint8_t> bytes) {
    if (error) return false;
    // Flushing first keeps the buffer within its size: with 8000 bytes waiting, 300 more send the
    // 8000 out and leave 300 buffered.
    if (buffer.size() + bytes.size() > kBufferSize) {
        if (!flush()) return false;
    }
    // The buffer is empty by now, since anything waiting plus a block this large exceeded the
    // limit above. The assign therefore replaces no unwritten bytes.
    if (bytes.size() >= kBufferSize) {
        buffer.assign(bytes.begin(), bytes.end());
        return flush().has_value();
    }
    buffer.insert(buffer.end(), bytes.begin(), bytes.end());
    return true;
}

Result<void> BufferedFile::flush() {
    if (error) return fail(*error);
    std::size_t done = 0;
    while (done < buffer.size()) {
        const ssize_t n = ::write(file.get(), buffer.data() + done, buffer.size() - done);
        if (n < 0 && errno == EINTR) continue;
        // A write that returns 0 is treated as an I/O error, otherwise the loop could spin
        // forever. The stored error makes later writes and flushes fail at once, so a partly
        // written buffer is not sent again.
        if (n <= 0) {
            error = errno_error("writing", n < 0 ? errno : EIO);
            return fail(*error);
        }
        done += std::size_t(n);
    }
    buffer.clear();
    return {};
}

Error gif_error_context(const GifSink& sink, Error encoder_error) {
    if (sink.out && sink.out->error) return sink.out->error->context("writing the GIF file");
    return std::move(encoder_error).context("writing the GIF file");
}

Result<void> write_gif_frame(GifSink& sink, const CapturedFrame& captured, std::uint64_t next_time) {
    const RgbaImage& image = captured.image;
    if (!sink.encoder) sink.canvas = {image.width, image.height};
    const std::uint64_t shown_at = centiseconds(seconds_of(captured.time));
    // A next time at or before this one gives 0 rather than an unsigned wrap, and the clamp then
    // raises it: 100 to 101 yields 2.
    const std::uint64_t delay = std::clamp(next_time > shown_at ? next_time - shown_at : 0, kMinDelay, kMaxDelay);
    const GifSize source{image.width, image.height};
    const bool source_changed = sink.last_source && *sink.last_source != source;
    sink.last_source = source;
    const RgbaImage& current = fitted(sink, image);

    GifFrame frame;
    if (!sink.shown || source_changed) {
        frame = whole_frame(sink, current);
    } else {
        const Rect r = changed_rect(current, *sink.shown, sink.tolerance);
        const std::uint64_t canvas_area = std::uint64_t(current.width) * current.height;
        // On a 100 by 100 canvas a whole frame needs a rectangle above 5000 pixels and more than
        // 2500 changed ones. The cheap area test comes first, and counting must precede patch,
        // which alters `shown`.
        if (sink.tolerance > 0 && 2 * std::uint64_t(r.width) * r.height > canvas_area &&
            4 * changed_pixels(current, *sink.shown, sink.tolerance) > canvas_area) {
            frame = whole_frame(sink, current);
        } else {
            patch(current, *sink.shown, r, sink.tolerance, sink.patch);
            frame = quantize_gif_frame(sink.patch, side(r.width), side(r.height), sink.palette_size,
                                       GifOffset{side(r.left), side(r.top)}, &sink.palette_memory);
            // `display` has a value here because whole_frame sets it together with `shown`.
            paint_changes_only(*sink.display, frame, sink.palette_size);
        }
    }
    frame.delay = std::uint16_t(delay);
    // Must follow quantizing, which fills the palette memory that becomes the global table.
    if (!sink.encoder) {
        if (auto started = start_file(sink, image.width, image.height, sink.palette_memory.global); !started)
            return started;
    }
    if (auto put = sink.encoder->put_frame(frame); !put) return fail(gif_error_context(sink, std::move(put.error())));
    return {};
}

namespace {

// The end of the stream: the trailer, then the buffer to the file.
Result<void> finish_file(GifSink& sink) {
    if (auto trailer = sink.encoder->finish(); !trailer) return fail(gif_error_context(sink, std::move(trailer.error())));
    if (auto flushed = sink.out->flush(); !flushed) return fail(std::move(flushed.error()).context("writing the GIF file"));
    // Releasing the descriptor first keeps UniqueFd from closing it a second time. The result is
    // checked because some file systems report write errors only on close.
    if (::close(sink.out->file.release()) != 0) return fail(errno_error("closing", errno).context("writing the GIF file"));
    return {};
}

// Dropping the encoder writes the trailer; the buffer then goes to the file.
void abandon(GifSink& sink) {
    sink.encoder.reset();
    if (sink.out) (void)sink.out->flush();
}

// A GIF that failed is no recording: its file goes, as a failed MP4's does.
// Only a file this writer created is removed.
Result<void> discard(GifSink& sink, Error error) {
    const bool created = sink.out != nullptr;
    // The encoder goes before the buffer because its destruction still writes through the pointer
    // to it.
    sink.encoder.reset();
    sink.out.reset();
    if (created) ::unlink(sink.path.c_str());
    return fail(std::move(error));
}

}  // namespace

Result<void> write_gif(FrameReceiver frames, const fs::path& path, const std::atomic<bool>& stop, int palette_size,
                       std::uint8_t tolerance, std::optional<std::chrono::nanoseconds> end_time) {
    GifSink sink{.path = path, .tolerance = tolerance, .palette_size = palette_size};
    std::optional<CapturedFrame> pending;
    while (auto frame = frames.recv()) {
        // Stopping counts as success: the held frame is dropped, and if nothing was written yet no
        // file exists.
        if (stop.load()) {
            abandon(sink);
            return {};
        }
        if (!pending) {
            pending = std::move(*frame);
            continue;
        }
        // The pending frame keeps its own earlier time, so equal frames at 0, 0.1 and 0.2 s
        // followed by a different one at 0.3 s become one frame with a delay of 30.
        if (tolerance == 0 && frame->image == pending->image) continue;  // the pending frame lasts longer
        const std::uint64_t next = centiseconds(seconds_of(frame->time));
        if (auto written = write_gif_frame(sink, *pending, next); !written)
            return discard(sink, std::move(written.error()));
        pending = std::move(*frame);
    }
    if (!pending) return fail("no frames were captured");
    const std::uint64_t pending_at = centiseconds(seconds_of(pending->time));
    std::uint64_t next = pending_at + kLastFrameCentiseconds;
    if (end_time) {
        const std::uint64_t end = centiseconds(seconds_of(*end_time));
        // For a last frame at 200, an end time of 2.3 s gives a delay of 30; without one it runs
        // to 250.
        if (end > pending_at) next = end;
    }
    if (auto written = write_gif_frame(sink, *pending, next); !written)
        return discard(sink, std::move(written.error()));
    if (auto finished = finish_file(sink); !finished) return discard(sink, std::move(finished.error()));
    return {};
}

}  // namespace kivo::recorder
