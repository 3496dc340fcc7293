/*
 * Carries out one scroll job on the calling thread, from logical region to stitched picture.
 * Capture::run turns the region into physical pixels, puts the pointer over its middle and takes
 * the first grab; Capture::scroll then repeats wheel, settle, match and keep. A seam marks how far
 * down the latest matched grab has been copied, and each step appends the rows below it. When the
 * page stops, a match fails or a limit is reached, the strips gathered so far still make the
 * picture, while a failed grab or input call ends the job with its error.
 */
#include "scroll/scroll_capture.hpp"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>
#include <vector>

#include <fmt/format.h>

#include "core/log.hpp"
#include "scroll/movement.hpp"
#include "scroll/row_signatures.hpp"

namespace kivo::scroll {

namespace {

using std::chrono::milliseconds;

constexpr milliseconds kStartDelay{350};
constexpr milliseconds kPointerDelay{150};
constexpr milliseconds kWheelDelay{250};
constexpr milliseconds kSettleDelay{150};
constexpr int kSettleGrabs = 6;
constexpr int kSteps = 120;
constexpr std::uint32_t kMaxHeight = 40000;
constexpr std::int32_t kFirstClicks = 3;

std::uint32_t to_pixels(float value) {
    float r = std::round(value);
    // Written as a negation so that NaN gives 0 too, as negative values do.
    if (!(r > 0)) return 0;
    // Converting a float outside the integer's range is undefined, so it is capped first.
    if (r >= 4294967296.0f) return std::numeric_limits<std::uint32_t>::max();
    return std::uint32_t(r);
}

std::int32_t to_coordinate(float value) {
    if (std::isnan(value)) return 0;
    float r = std::round(value);
    if (r >= 2147483648.0f) return std::numeric_limits<std::int32_t>::max();
    if (r <= -2147483648.0f) return std::numeric_limits<std::int32_t>::min();
    return std::int32_t(r);
}

// Rows [from, to) of a picture as a new picture.
RgbaImage rows_of(const RgbaImage& picture, std::uint32_t from, std::uint32_t to) {
    from = std::min(from, picture.height);
    // With `from` already held to the height, the clamp's bounds are in order, and a reversed
    // range gives an empty strip.
    to = std::clamp(to, from, picture.height);
    RgbaImage out{picture.width, to - from, {}};
    std::size_t row = std::size_t(picture.width) * 4;
    out.pixels.assign(picture.pixels.begin() + std::ptrdiff_t(from * row), picture.pixels.begin() + std::ptrdiff_t(to * row));
    return out;
}

// Needs at least one strip, and all of one width, since the rows are simply joined end to end.
RgbaImage stack(const std::vector<RgbaImage>& strips) {
    RgbaImage out{strips.front().width, 0, {}};
    std::size_t bytes = 0;
    for (const auto& s : strips) {
        out.height += s.height;
        bytes += s.pixels.size();
    }
    out.pixels.reserve(bytes);
    for (const auto& s : strips) out.pixels.insert(out.pixels.end(), s.pixels.begin(), s.pixels.end());
    return out;
}

// Next step's clicks: about 40% of the region at the pixels per click just seen.
std::int32_t next_clicks(std::uint32_t height, std::uint32_t shift, std::int32_t clicks) {
    // For a height of 1000, 3 clicks that moved 300 px give 100 px a click, so 400 px takes 4
    // clicks. The shift must not be 0; scroll() leaves its loop before that.
    float v = float(height) * 0.4f / (float(shift) / float(clicks));
    std::int32_t n = v >= 2147483648.0f ? std::numeric_limits<std::int32_t>::max() : std::int32_t(v);
    if (n < 2) return 1;
    return std::min(n, 30);
}

// Up to 3 rows in 100 may differ, so a small moving detail does not hold up the capture. Two empty
// grabs count as settled.
bool settled(const RgbaImage& a, const RgbaImage& b) {
    auto sa = row_signatures(a), sb = row_signatures(b);
    std::size_t compared = std::min(sa.size(), sb.size()), matching = 0;
    for (std::size_t i = 0; i < compared; ++i)
        if (rows_match(sa[i], sb[i])) ++matching;
    return matching * 100 >= compared * 97;
}

// Holds references only, so the job and the desktop must outlive it.
struct Capture {
    ScrollJob& job;
    ScrollDesktop& desktop;
    std::shared_ptr<spdlog::logger> log = log::target("kivo::scroll");

    Result<RgbaImage> run() {
        desktop.sleep(kStartDelay);
        auto monitor = desktop.monitor_at_origin(job.origin_x, job.origin_y);
        if (!monitor) return fail("monitor not found");
        // A scale that is missing or below 1 counts as 1.
        float scale = std::max(monitor->scale.value_or(1.0f), 1.0f);
        PixelRect rect{to_pixels(float(job.x) * scale), to_pixels(float(job.y) * scale),
                       to_pixels(float(job.width) * scale), to_pixels(float(job.height) * scale)};
        if (rect.width < 3) rect.width = 2;
        if (rect.height < 3) rect.height = 2;

        auto input = desktop.open_input();
        if (!input) return fail(std::move(input.error()).context(kInputUnavailable));
        // The grab rectangle is relative to the monitor but the pointer moves in desktop pixels,
        // so the origin is added here, before scaling: x 100, width 400, origin 1920 at scale 2
        // gives 4440.
        auto centre = [&](std::uint32_t at, std::uint32_t size, std::int32_t origin) {
            return to_coordinate((float(std::int64_t(at) + size / 2) + float(origin)) * scale);
        };
        if (auto moved = (*input)->move_pointer(centre(job.x, job.width, job.origin_x),
                                                centre(job.y, job.height, job.origin_y));
            !moved)
            return fail(std::move(moved.error()));

        desktop.sleep(kPointerDelay);
        auto first = monitor->grab(rect);
        if (!first) return first;
        return scroll(*monitor, rect, **input, std::move(*first));
    }

    Result<RgbaImage> scroll(ScrollMonitor& monitor, const PixelRect& rect, InputControl& input, RgbaImage first) {
        std::uint32_t H = first.height;
        // The first grab is copied here because the next line moves it into `prev`.
        std::vector<RgbaImage> strips{first};
        RgbaImage prev = std::move(first);
        // Rows of `prev` above the seam are in the picture; those below are
        // still to come, from a later grab or, at the end, from the last one.
        std::uint32_t total = H, seam = H;
        std::int32_t clicks = kFirstClicks;

        for (int i = 0; i < kSteps; ++i) {
            int n = i + 1;
            job.sender.send(Progress{fmt::format("Scrolling… step {}, {} px", n, total)});
            if (auto wheeled = input.wheel(-120 * clicks); !wheeled) return fail(std::move(wheeled.error()));
            desktop.sleep(kWheelDelay);
            auto cur = monitor.grab(rect);
            if (!cur) return cur;
            // Each new grab replaces `cur`, so if the page never holds still the sixth one is used
            // as it is.
            for (int k = 0; k < kSettleGrabs; ++k) {
                desktop.sleep(kSettleDelay);
                auto again = monitor.grab(rect);
                if (!again) return again;
                bool steady = settled(*cur, *again);
                cur = std::move(again);
                if (steady) break;
            }

            auto moved = find_movement(prev, *cur);
            // `prev` stays the last matched grab, so its rows below the seam can still finish the
            // picture.
            if (!moved) {
                log->info("scroll capture: step {}: could not match frames after {} clicks, stopping", n, clicks);
                break;
            }
            auto [s, still, footer] = *moved;
            log->info("scroll capture: step {}: {} clicks moved {} px (fixed footer {} px)", n, clicks, s, footer);
            if (s == 0) break;
            if (i == 0) {
                // Only now is it known which rows of the first grab stay put.
                seam = H - still;
                strips[0] = rows_of(strips[0], 0, seam);
                total = seam;
            }
            // The strip starts where the last one ended, whatever rows stayed
            // put this time: blank rows that happened to match vary from step
            // to step, and a seam that moved with them would drop or repeat rows.
            std::uint32_t from = seam > s ? seam - s : 0;
            // With H 1000, seam 900, a shift of 300 and 100 still rows, rows 600 to 900 are added.
            // If more rows stay still than that leaves, the strip is empty and the seam just
            // follows the page up.
            std::uint32_t to = std::max(from, H - still);
            strips.push_back(rows_of(*cur, from, to));
            total += strips.back().height;
            seam = to;
            clicks = next_clicks(H, s, clicks);
            prev = std::move(*cur);
            // Tested after the strip is added, so the picture can end up taller than the limit.
            if (total > kMaxHeight) break;
        }

        // On every way out of the loop `prev` is the grab the seam refers to, so these rows, a
        // fixed footer among them, go in once, at the very bottom. If the first step found no
        // movement, the seam is still H and the first grab is already whole.
        if (seam < H) strips.push_back(rows_of(prev, seam, H));
        return stack(strips);
    }
};

}  // namespace

// The result is sent before the wake, so that the woken side finds it waiting. Failures travel the
// same way, inside Done.
void scroll_capture_thread(ScrollJob job, ScrollDesktop& desktop) {
    auto result = Capture{job, desktop}.run();
    job.sender.send(Done{std::move(result)});
    job.wake.wake();
}

}  // namespace kivo::scroll
