/*
 * Records a region of a monitor to a video file with two threads joined by a channel of frames.
 * `recording_capture_thread` grabs pictures on a fixed grid of time slots, marks the cursor,
 * resizes and sends them without ever waiting for the writer. `recording_encoder_thread` runs the
 * MP4 or GIF writer on a part file, then stops and joins the capture and moves the part file to
 * its final name. They share the flags: `stop` ends capturing, while `discard` also makes the
 * writer give up and the result be removed.
 */
#include "recorder/recording.hpp"

#include <algorithm>
#include <cmath>
#include <system_error>

#include "core/log.hpp"
#include "library/naming.hpp"
#include "library/publish.hpp"
#include "recorder/gif_writer.hpp"
#include "recorder/mp4_writer.hpp"
#include "resize/resize.hpp"

namespace kivo::recorder {

namespace {

using namespace std::chrono_literals;
using Nanos = std::chrono::nanoseconds;

constexpr std::uint64_t kNanosPerSecond = 1'000'000'000;
constexpr Nanos kPausePoll = 30ms;
constexpr Nanos kBarPoll = 5ms;

std::uint32_t saturate_u32(double v) {
    // NaN and negative values become 0, as converting them directly would be undefined.
    if (!(v > 0)) return 0;
    return v >= 4294967295.0 ? 0xFFFFFFFFu : std::uint32_t(v);
}

// Keeps [start, start + side) inside [0, limit); a limit below 2 holds nothing back.
void hold_inside(std::uint32_t& start, std::uint32_t& side, std::uint32_t limit) {
    if (limit < 2) return;
    // Stopping two short of the limit leaves room for a side of 2: start 1919 and side 100 in a
    // limit of 1920 become 1918 and 2.
    start = std::min(start, limit - 2);
    side = std::min(side, limit - start);
}

std::uint64_t ceil_div(unsigned __int128 a, std::uint64_t b) { return std::uint64_t((a + b - 1) / b); }

}  // namespace

PixelRect physical_region(RegionPoints region, float scale, std::uint32_t monitor_width,
                          std::uint32_t monitor_height) {
    // A scale that is not a number counts as 1, as a scale below 1 does.
    const double s = std::isfinite(scale) ? std::max(scale, 1.0f) : 1.0;
    // Each value is rounded by itself, so 101 points at scale 1.5 become 152 pixels. Sides are at
    // least 2, since a video needs even sides, and only then is the rectangle held to the monitor.
    PixelRect r{saturate_u32(std::round(region.x * s)), saturate_u32(std::round(region.y * s)),
                std::max(saturate_u32(std::round(region.width * s)), 2u),
                std::max(saturate_u32(std::round(region.height * s)), 2u)};
    hold_inside(r.x, r.width, monitor_width);
    hold_inside(r.y, r.height, monitor_height);
    return r;
}

FrameSize output_size(std::uint32_t width, std::uint32_t height, std::uint32_t max_width, std::uint32_t fps,
                      bool is_gif) {
    if (!is_gif) {
        // The same rule the MP4 writer falls back on, applied here with the user's width cap.
        const EncoderSize fitted = fit_encoder_size(width, height, max_width, fps);
        return {fitted.width, fitted.height};
    }
    if (width > max_width) {
        // The height follows from the old width, so it is worked out first: 1001 x 501 with a cap
        // of 640 becomes 640 x 320.
        height = saturate_u32(std::round(double(height) * max_width / width));
        width = max_width;
    }
    auto even = [](std::uint32_t v) { return std::max(v & ~1u, 2u); };
    return {even(width), even(height)};
}

PixelRect grabbed_region(PixelRect region, FrameSize sent) {
    // An odd side loses its last pixel instead of being resampled: for a region of 1001 x 601 sent
    // as 1000 x 600, exactly 1000 x 600 is grabbed.
    const auto crop = [](std::uint32_t side, std::uint32_t frame) { return side == frame + 1 ? frame : side; };
    const std::uint32_t width = crop(region.width, sent.width), height = crop(region.height, sent.height);
    // Only when no resampling is left: a frame scaled on one axis is scaled on both.
    if (width != sent.width || height != sent.height) return region;
    return {region.x, region.y, width, height};
}

Nanos frame_due(std::uint64_t i, std::uint32_t fps) {
    const std::uint64_t whole = i / fps;
    // Rounded up so that `frame_at` gives `i` back: slot 1 at 60 fps is due at 16,666,667 ns,
    // while one nanosecond less would still count as slot 0. Whole seconds are split off and stay
    // exact.
    const std::uint64_t rest = ceil_div((unsigned __int128)(i % fps) * kNanosPerSecond, fps);
    return Nanos(std::int64_t(whole * kNanosPerSecond + rest));
}

Nanos frame_time(std::uint64_t i, std::uint32_t fps) {
    // The middle of the slot, not its start, so that rounding in the writer can't push a frame
    // into the slot before: frame 0 at 60 fps is stamped 8,333,334 ns, half a slot in.
    return Nanos(std::int64_t(ceil_div((unsigned __int128)(2 * i + 1) * kNanosPerSecond, 2ull * fps)));
}

std::uint64_t frame_at(Nanos elapsed, std::uint32_t fps) {
    if (elapsed.count() <= 0) return 0;
    return std::uint64_t((unsigned __int128)elapsed.count() * fps / kNanosPerSecond);
}

void paint_cursor_highlight(RgbaImage& picture, LogicalPoint cursor, std::int32_t monitor_x, std::int32_t monitor_y,
                            RegionPoints region) {
    if (region.width == 0 || picture.width == 0 || picture.height == 0) return;
    // Picture pixels per point of the region, taken from the width and used on both axes. The
    // cursor is in desktop coordinates, so the monitor's origin and the region's are taken off.
    const float k = float(picture.width) / float(region.width);
    const float cx = k * float(std::int64_t(cursor.x) - (std::int64_t(monitor_x) + region.x));
    const float cy = k * float(std::int64_t(cursor.y) - (std::int64_t(monitor_y) + region.y));
    const float r = 18.0f * k;
    // trunc toward zero, then held to the picture; far-off values stay far off.
    auto first = [](float v) { return std::int64_t(std::clamp(std::trunc(v), -1e9f, 1e9f)); };
    // The end bounds are exclusive. A cursor far outside leaves an empty range, so nothing is
    // painted.
    const std::int64_t y0 = std::max<std::int64_t>(first(cy - r), 0);
    const std::int64_t y1 = std::min<std::int64_t>(first(cy + r) + 1, picture.height);
    const std::int64_t x0 = std::max<std::int64_t>(first(cx - r), 0);
    const std::int64_t x1 = std::min<std::int64_t>(first(cx + r) + 1, picture.width);
    auto blend = [](std::uint8_t c, float add) {
        // Mixes 65 % of the picture with 35 % of the colour (255, 214, 0), whose shares are the
        // constants below; white becomes (255, 240, 165). Alpha stays as it is.
        return std::uint8_t(std::clamp(float(c) * 0.65f + add, 0.0f, 255.0f));
    };
    for (std::int64_t y = y0; y < y1; ++y) {
        for (std::int64_t x = x0; x < x1; ++x) {
            const float dx = float(x) - cx, dy = float(y) - cy;
            if (dx * dx + dy * dy > r * r) continue;
            std::uint8_t* p = picture.at(std::uint32_t(x), std::uint32_t(y));
            p[0] = blend(p[0], 89.25f);
            p[1] = blend(p[1], 74.9f);
            p[2] = blend(p[2], 0.0f);
        }
    }
}

namespace {

// The capture thread's clock: where frame 0 sits, moved on by pauses and stalls.
struct FrameClock {
    Clock::Instant start;
    // The next slot to fill; it only grows, also past slots that were skipped, dropped or failed.
    std::uint64_t next = 0;
    std::optional<Clock::Instant> pause_started;
};

// Waits, briefly, for the UI to have replaced the overlay by the bar.
void wait_for_bar(const RecordingFlags& flags, RecordingScreen& screen) {
    // The deadline keeps a bar that never appears from holding up the recording for good.
    const Clock::Instant until = screen.now() + kBarWait;
    while (!flags.bar_shown && !flags.stop && screen.now() < until) screen.sleep(kBarPoll);
}

// Decided by the first picture grabbed and then kept, so that the video has one size.
struct Framing {
    FrameSize size;
    resize::Resampler resampler;
};

// The frames in the channel, the one the writer works on and the one being grabbed.
constexpr std::size_t kFramesInFlight = kFrameChannelCapacity + 2;

// A grab that is resized at once needs one buffer; the frames sent need one each.
void fill_frame_pools(const PixelRect& grabbed, FrameSize sent, FramePool& grabs, FramePool& resized) {
    if (sent == FrameSize{grabbed.width, grabbed.height}) {
        grabs.fill(grabbed.width, grabbed.height, kFramesInFlight);
        return;
    }
    grabs.fill(grabbed.width, grabbed.height, 1);
    resized.fill(sent.width, sent.height, kFramesInFlight);
}

}  // namespace

Result<void> recording_capture_thread(RecordingSettings s, RecordingScreen& screen) {
    auto log = log::target("kivo::recorder");
    const std::optional<RecordingMonitor> monitor = screen.monitor_at_origin(s.monitor_x, s.monitor_y);
    if (!monitor) return fail("recording monitor not found");
    const PixelRect region =
        physical_region(s.region, monitor->scale.value_or(1.0f), monitor->width, monitor->height);
    // Also keeps the divisions by `fps` in the slot arithmetic away from zero.
    const std::uint32_t fps = std::clamp(s.fps, 1u, 60u);
    const PixelRect rect = grabbed_region(region, output_size(region.width, region.height, s.max_width, fps, s.is_gif));
    // Resized frames go round a pool of their own, so that each pool keeps
    // buffers of one size. Both are filled while the UI puts the bar up.
    const auto grabs = std::make_shared<FramePool>(kFramesInFlight);
    const auto resized_frames = std::make_shared<FramePool>(kFramesInFlight);
    // Worked out again from `rect`, as cropping a pixel may have changed what is sent.
    fill_frame_pools(rect, output_size(rect.width, rect.height, s.max_width, fps, s.is_gif), *grabs, *resized_frames);
    wait_for_bar(*s.flags, screen);

    FrameClock clock{screen.now()};
    std::uint32_t failures = 0;
    std::optional<Framing> framing;
    auto report = [&] {
        log->info("recording ended: {} frames sent, {} dropped, {} skipped", s.counters->sent.load(),
                  s.counters->dropped.load(), s.counters->skipped.load());
    };
    while (true) {
        if (s.flags->stop) break;
        if (s.flags->pause) {
            // Only the first round of a pause notes the time; later ones would shorten it.
            if (!clock.pause_started) clock.pause_started = screen.now();
            screen.sleep(kPausePoll);
            continue;
        }
        Clock::Instant now = screen.now();
        if (clock.pause_started) {
            // Moving the start on by the pause's length closes the gap: after a pause of 10 s the
            // next slot comes due as if no time had passed.
            clock.start += now - *clock.pause_started;
            clock.pause_started.reset();
        }
        const Clock::Instant due = clock.start + frame_due(clock.next, fps);
        if (due > now) {
            // Goes round again after the sleep instead of grabbing, so that a stop or pause set
            // meanwhile is seen first.
            screen.sleep(due - now);
            continue;
        }
        if (now - due > kStallLimit) {
            log->warn("the recording fell {} ms behind; the gap is left out",
                      std::chrono::duration_cast<std::chrono::milliseconds>(now - due).count());
            // Makes the next slot due right now, so the count below finds nothing to skip.
            clock.start += now - due;
        }
        const std::uint64_t current = frame_at(now - clock.start, fps);
        // A shorter delay costs slots instead: at 30 fps with slot 10 next, 0.5 s on the clock
        // means slot 15, and 5 are skipped. The MP4 writer fills them by repeating pictures.
        if (current > clock.next) {
            s.counters->skipped += current - clock.next;
            clock.next = current;
        }
        const Nanos time = frame_time(clock.next, fps);
        if (s.frames.full()) {
            // The writer is behind: this frame could only be dropped after
            // its grab, so it is dropped before, and the grab's work goes to
            // the writer instead.
            ++clock.next;
            ++s.counters->dropped;
            continue;
        }
        CapturedFrame frame(grabs->take(rect.width, rect.height), time, grabs);
        Result<void> grabbed = monitor->grab(rect.x, rect.y, rect.width, rect.height, frame.image);
        // Moves on before the result is checked, so a failed grab waits for the next slot instead
        // of being retried at once.
        ++clock.next;
        if (!grabbed) {
            // Counts failures in a row. At 30 fps 60 are logged and passed over, and the 61st ends
            // the recording.
            if (failures >= 2 * fps) {
                report();
                return fail(std::move(grabbed.error()).context("the screen could no longer be captured"));
            }
            log->warn("frame capture failed: {}", grabbed.error().full());
            ++failures;
            continue;
        }
        failures = 0;
        RgbaImage& picture = frame.image;
        if (s.highlight_cursor) {
            // An unknown pointer position marks nothing rather than a corner.
            if (const auto cursor = screen.cursor())
                paint_cursor_highlight(picture, *cursor, s.monitor_x, s.monitor_y, s.region);
        }
        if (!framing) {
            const FrameSize size = output_size(picture.width, picture.height, s.max_width, fps, s.is_gif);
            framing = Framing{size, resize::make_resampler(picture.width, picture.height, size.width, size.height)};
        }
        if (picture.width != framing->size.width || picture.height != framing->size.height) {
            const FrameSize size = framing->size;
            CapturedFrame resized(resized_frames->take(size.width, size.height), time, resized_frames);
            resize::resize_rgba(framing->resampler, picture, resized.image);
            frame = std::move(resized);  // the grabbed picture's buffer goes back to the pool
        }
        auto sent = s.frames.try_send(std::move(frame));
        if (sent) {
            ++s.counters->sent;
        } else if (sent.error() == TrySendError::Full) {
            ++s.counters->dropped;
        } else {
            // Not an error here: why the writer ended is known to the encoder thread, which
            // reports it.
            break;  // the writer has gone
        }
    }
    report();
    return {};
}

RecordingWriters RecordingWriters::real() {
    RecordingWriters w;
    // The last argument keeps an MP4 that broke off after some samples; its error then comes back
    // as a value.
    w.mp4 = [](FrameReceiver frames, std::uint32_t fps, const std::filesystem::path& path,
               const std::atomic<bool>& stop) { return write_mp4(std::move(frames), fps, path, stop, true); };
    w.gif = [](FrameReceiver frames, const std::filesystem::path& path, const std::atomic<bool>& stop,
               int palette_size) { return write_gif(std::move(frames), path, stop, palette_size, 0); };
    return w;
}

Result<RecordingSaved> recording_encoder_thread(RecordingOutput output, const RecordingWriters& writers) {
    const std::filesystem::path part = library::part_path(output.path);
    RecordingFlags& flags = *output.flags;
    Result<void> written;
    std::optional<Error> kept_error;
    if (output.is_gif) {
        // The writers watch `discard`, not `stop`: after an ordinary stop they go on until the
        // channel runs dry, so frames already sent aren't lost.
        written = writers.gif(std::move(output.frames), part, flags.discard, output.palette_size);
    } else {
        auto mp4 = writers.mp4(std::move(output.frames), output.fps, part, flags.discard);
        if (mp4) kept_error = std::move(*mp4);
        else written = fail(std::move(mp4.error()));
    }
    // Must come before the join. If the writer failed during a pause, the capture thread isn't
    // sending and would not notice that the channel has closed.
    flags.stop = true;
    Result<void> captured = [&]() -> Result<void> {
        auto joined = output.capture.join();
        if (!joined) return fail("capture thread panicked");
        return std::move(*joined);
    }();
    std::error_code ignored;
    // Looked at before the writer's result, so that a discarded recording is reported as such even
    // if the writer failed too.
    if (flags.discard) {
        std::filesystem::remove(part, ignored);
        return fail(kDiscardedText);
    }
    if (!written) {
        // The writer may have removed the file itself, so an error here means nothing.
        std::filesystem::remove(part, ignored);
        return fail(std::move(written.error()));
    }
    auto published = library::publish_part_file(part, output.path);
    if (!published) {
        std::filesystem::remove(part, ignored);
        return fail(std::move(published.error()).context("moving the video to its name"));
    }
    std::optional<std::string> warning;
    // The video is already under its name, so a capture that failed only adds a warning. Its error
    // goes before the writer's.
    if (!captured) warning = captured.error().full();
    else if (kept_error) warning = kept_error->full();
    return RecordingSaved{std::move(*published), std::move(warning)};
}

}  // namespace kivo::recorder
