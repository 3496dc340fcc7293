// The player in the real program: a recording opened from the library shows
// its first frame and plays, Space pauses it, a click on the timeline shows
// the frame at that time (as ffmpeg decodes it), and I, O and "Save trimmed
// copy" add a copy that ffprobe reads with the trimmed length. While it
// plays, the window puts only the picture and the transport row on the
// screen, and what it shows is what a whole redraw shows.

#include <algorithm>
#include <cstdlib>
#include <string>
#include <thread>

#include <gtest/gtest.h>

#include "core/image.hpp"
#include "damage_watch.hpp"
#include "kivo_fixture.hpp"
#include "test_support/process.hpp"

namespace kivo::e2e {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

constexpr int kVideoWidth = 320, kVideoHeight = 240;
// The clip's first picture is held for kLead seconds, then its counter runs
// for kCounted seconds: long enough that a test on a loaded machine sees the
// first picture before it plays on.
constexpr int kLead = 4, kCounted = 20;
constexpr int kSeconds = kLead + kCounted;
constexpr auto kHold = 400ms;
// Short enough that the toolkit's key repeat never sees a second press.
constexpr auto kKeyHold = 100ms;

struct Rgb {
    int r = 0, g = 0, b = 0;
};

Rgb pixel(const RgbaImage& image, int x, int y) {
    const std::uint8_t* p = image.pixels.data() + (std::size_t(y) * image.width + std::size_t(x)) * 4;
    return {p[0], p[1], p[2]};
}

bool near(Rgb a, Rgb b, int tolerance) {
    return std::abs(a.r - b.r) <= tolerance && std::abs(a.g - b.g) <= tolerance && std::abs(a.b - b.b) <= tolerance;
}

constexpr Rgb kContentFill{14, 16, 20};
constexpr Rgb kTrack{36, 41, 52};

struct Box {
    int x0 = 0, y0 = 0, x1 = 0, y1 = 0;  // x1, y1 past the end
};

class PlayerE2e : public KivoTest {
protected:
    // A video whose picture changes once a second after its lead (ffmpeg's
    // test pattern with its counter), 30 frames a second, without B-frames.
    fs::path make_video(const std::string& name) {
        fs::create_directories(save_dir());
        const fs::path path = save_dir() / name;
        const std::string counter = "testsrc=size=320x240:rate=1:duration=" + std::to_string(kCounted);
        const std::string held_start = "fps=30,tpad=start_mode=clone:start_duration=" + std::to_string(kLead);
        const auto r = test_support::run_process({"ffmpeg", "-v", "error", "-f", "lavfi", "-i", counter, "-vf",
                                                  held_start, "-c:v", "libx264", "-bf", "0", "-g", "30", "-pix_fmt",
                                                  "yuv420p", path.string()});
        EXPECT_EQ(r.status, 0);
        return path;
    }

    // Frame `n` as ffmpeg decodes it.
    RgbaImage reference(const fs::path& video, int n) {
        const auto r = test_support::run_process({"ffmpeg", "-v", "error", "-i", video.string(), "-vf",
                                                  "select=eq(n\\," + std::to_string(n) + ")", "-vframes", "1", "-f",
                                                  "rawvideo", "-pix_fmt", "rgb24", "-"});
        RgbaImage image = RgbaImage::filled(kVideoWidth, kVideoHeight, 0);
        if (r.out.size() != std::size_t(kVideoWidth) * kVideoHeight * 3) return image;
        for (std::size_t i = 0; i < std::size_t(kVideoWidth) * kVideoHeight; ++i) {
            for (int c = 0; c < 3; ++c) image.pixels[i * 4 + c] = std::uint8_t(r.out[i * 3 + c]);
            image.pixels[i * 4 + 3] = 255;
        }
        return image;
    }

    // The picture's rectangle on screen: what differs from the content's fill
    // between the top bar and the transport row.
    std::optional<Box> picture_box(const RgbaImage& screen) {
        Box b{1 << 30, 1 << 30, -1, -1};
        const int top = w.y + 100, bottom = w.y + w.height - 168 - 100;
        for (int y = top; y < bottom; ++y)
            for (int x = w.x + 30; x < w.x + w.width - 30; ++x) {
                if (near(pixel(screen, x, y), kContentFill, 24)) continue;
                b = {std::min(b.x0, x), std::min(b.y0, y), std::max(b.x1, x + 1), std::max(b.y1, y + 1)};
            }
        if (b.x1 - b.x0 != kVideoWidth || b.y1 - b.y0 != kVideoHeight) return std::nullopt;
        return b;
    }

    // Mean difference per channel between the picture on screen and `frame`.
    double difference(const RgbaImage& screen, const Box& at, const RgbaImage& frame) {
        double sum = 0;
        for (int y = 0; y < kVideoHeight; ++y)
            for (int x = 0; x < kVideoWidth; ++x) {
                const Rgb a = pixel(screen, at.x0 + x, at.y0 + y), b = pixel(frame, x, y);
                sum += std::abs(a.r - b.r) + std::abs(a.g - b.g) + std::abs(a.b - b.b);
            }
        return sum / (3.0 * kVideoWidth * kVideoHeight);
    }

    // Whether the screen shows `frame` now (colour conversions may differ a little).
    bool shows(const RgbaImage& frame) { return shows_one_of({frame}); }
    bool shows_one_of(const std::vector<RgbaImage>& frames) { return shows_in(x11().grab(), frames); }
    bool shows_in(const RgbaImage& screen, const std::vector<RgbaImage>& frames) {
        const auto at = picture_box(screen);
        return at && std::any_of(frames.begin(), frames.end(),
                                 [&](const RgbaImage& frame) { return difference(screen, *at, frame) < 8; });
    }

    // Waits until the picture has not changed for `still`.
    bool wait_until_still(std::chrono::milliseconds still, std::chrono::milliseconds timeout) {
        RgbaImage last = x11().grab(w.x, w.y, w.width, w.height - 168 - 100);
        auto since = std::chrono::steady_clock::now();
        return test_support::wait_until(
            [&] {
                RgbaImage now = x11().grab(w.x, w.y, w.width, w.height - 168 - 100);
                if (now.pixels != last.pixels) {
                    last = std::move(now);
                    since = std::chrono::steady_clock::now();
                }
                return std::chrono::steady_clock::now() - since >= still;
            },
            timeout);
    }

    // The timeline: the row of its track, found by its colour, and its two
    // ends, where the played part, the trim range and the handles end (a
    // few points past the track's ends at most).
    std::optional<Box> find_timeline(const RgbaImage& screen) {
        int best_y = -1, best_start = 0, best_end = 0;
        for (int y = w.y + w.height - 168 - 100; y < w.y + w.height - 168; ++y) {
            int start = -1;
            for (int x = w.x; x <= w.x + w.width; ++x) {
                const bool track = x < w.x + w.width && near(pixel(screen, x, y), kTrack, 2);
                if (track && start < 0) start = x;
                if (!track && start >= 0) {
                    if (x - start > best_end - best_start) best_y = y, best_start = start, best_end = x;
                    start = -1;
                }
            }
        }
        if (best_y < 0 || best_end - best_start < 100) return std::nullopt;
        int x0 = best_start, x1 = best_end;
        while (x0 > w.x && !near(pixel(screen, x0 - 1, best_y), kContentFill, 6)) --x0;
        while (x1 < w.x + w.width && !near(pixel(screen, x1, best_y), kContentFill, 6)) ++x1;
        return Box{x0, best_y, x1, best_y + 1};
    }

    void slow_click(int x, int y) {
        x11().move_pointer(x, y);
        std::this_thread::sleep_for(kHold);
        x11().button(1, true);
        std::this_thread::sleep_for(kHold);
        x11().button(1, false);
        std::this_thread::sleep_for(kHold);
        x11().move_pointer(w.x + w.width / 2, w.y + 60);
    }

    // Clicks the timeline at `seconds` and waits for `frame` there. The
    // picture changes once a second, so the click's place within its second
    // is known only from where the timeline lay: it must not move meanwhile,
    // as it would if fonts built after start-up came with other widths.
    // Empty when it showed; else what went wrong.
    std::string click_timeline_at(Box& timeline, double seconds, const RgbaImage& frame) {
        const Box before = timeline;
        slow_click(before.x0 + int(seconds / kSeconds * (before.x1 - before.x0)), before.y0);
        bool moved = false;
        const bool settled = test_support::wait_until(
            [&] {
                const RgbaImage screen = x11().grab();
                const auto now = find_timeline(screen);
                if (!now) return false;
                timeline = *now;
                moved = now->x0 != before.x0 || now->x1 != before.x1;
                return moved || shows_in(screen, {frame});
            },
            30s);
        if (!settled) return "the picture at " + std::to_string(seconds) + " s never showed";
        return moved ? "the timeline moved under the pointer" : "";
    }

    // Where to click "Save trimmed copy", which in trim mode comes first: a
    // long run of its gradient at the row's middle, left of the timeline.
    std::optional<int> save_trimmed_x(const RgbaImage& screen, const Box& timeline) const {
        for (int x = w.x + 100, run = 0; x < timeline.x0 - 8; ++x) {
            run = near(pixel(screen, x, timeline.y0), kContentFill, 6) ? 0 : run + 1;
            if (run > 80) return x - 40;
        }
        return std::nullopt;
    }

    // Starts kivo and opens the library's newest tile in the player; what
    // went wrong, or "" once `first` shows.
    std::string open_newest_tile(const RgbaImage& first, const std::vector<std::string>& env = {}) {
        if (!start_kivo({}, env)) return "kivo did not start";
        const auto window = x11().wait_for_window("Kivo", kWindowTimeout);
        if (!window) return "no main window";
        w = *window;
        slow_click(w.x + 16 + 78, w.y + w.height - 168 + 10 + 34 + 8 + 50);
        if (!test_support::wait_until([&] { return shows(first); }, kWindowTimeout))
            return "the first frame never showed; see " + save_screenshot("no-first-frame").string() + kivo_stderr();
        return "";
    }

    std::vector<fs::path> videos() const {
        std::vector<fs::path> found;
        for (const auto& e : fs::directory_iterator(save_dir()))
            if (e.path().extension() == ".mp4") found.push_back(e.path());
        return found;
    }

    TopLevel w;
};

TEST_F(PlayerE2e, OpenPlayPauseSeekTrimAndSave) {
    const fs::path video = make_video("Kivo clip.mp4");
    // The pictures it should show, decoded before it plays: a loaded machine
    // takes seconds to run ffmpeg. Each second after the lead is one picture,
    // and playing on shows any of the next eight.
    const RgbaImage first = reference(video, 0);
    std::vector<RgbaImage> later_seconds;
    for (int second = kLead + 1; second <= kLead + 8; ++second) later_seconds.push_back(reference(video, second * 30));
    const RgbaImage at_12 = reference(video, 12 * 30 + 15), at_15 = reference(video, 15 * 30 + 15);
    // The library's newest tile opens the recording in the player: it shows
    // frame 0, then plays on.
    ASSERT_EQ(open_newest_tile(first), "");
    save_screenshot("first-frame");
    ASSERT_TRUE(test_support::wait_until([&] { return shows_one_of(later_seconds); }, 30s))
        << "it did not play on; see " << save_screenshot("not-playing");

    // Space pauses: the picture holds still.
    x11().key("space", {}, kKeyHold);
    ASSERT_TRUE(wait_until_still(2500ms, 30s)) << "see " << save_screenshot("not-paused");
    save_screenshot("paused");

    // A click on the timeline shows the frame at that time.
    auto timeline = find_timeline(x11().grab());
    ASSERT_TRUE(timeline) << "see " << save_screenshot("no-timeline");
    ASSERT_EQ(click_timeline_at(*timeline, 12.5, at_12), "") << "see " << save_screenshot("seek-12.5-failed");
    save_screenshot("seek-12.5");

    // I, a click further on and O make the range 12.5 – 15.5. Trim mode's
    // buttons come in beside the timeline, which stays where it was.
    x11().key("i", {}, kKeyHold);
    ASSERT_TRUE(test_support::wait_until([&] { return save_trimmed_x(x11().grab(), *timeline).has_value(); }, 20s))
        << "see " << save_screenshot("no-trim-mode");
    const auto in_trim_mode = find_timeline(x11().grab());
    ASSERT_TRUE(in_trim_mode) << "see " << save_screenshot("no-timeline-in-trim-mode");
    EXPECT_EQ(in_trim_mode->x0, timeline->x0) << "see " << save_screenshot("timeline-moved");
    EXPECT_EQ(in_trim_mode->x1, timeline->x1);
    ASSERT_EQ(click_timeline_at(*timeline, 15.5, at_15), "") << "see " << save_screenshot("seek-15.5-failed");
    x11().key("o", {}, kKeyHold);
    std::optional<int> save_x;
    ASSERT_TRUE(test_support::wait_until([&] { return (save_x = save_trimmed_x(x11().grab(), *timeline)).has_value(); }, 20s))
        << "see " << save_screenshot("no-trim-mode");
    save_screenshot("trimmed");
    slow_click(*save_x, timeline->y0);
    ASSERT_TRUE(test_support::wait_until([&] { return videos().size() == 2; }, 60s))
        << "no copy; see " << save_screenshot("no-copy") << kivo_stderr();
    fs::path copy;
    for (const fs::path& p : videos())
        if (p != video) copy = p;
    // The name is held from the start; the copy is moved into it once whole.
    test_support::ProcessResult probe;
    ASSERT_TRUE(test_support::wait_until(
        [&] {
            probe = test_support::run_process({"ffprobe", "-v", "quiet", "-count_frames", "-select_streams", "v:0",
                                               "-show_entries", "stream=nb_read_frames,width,height:format=duration",
                                               "-of", "default=noprint_wrappers=1", copy.string()});
            return probe.status == 0;
        },
        60s))
        << "the copy never became readable; see " << save_screenshot("copy-unreadable") << kivo_stderr();
    EXPECT_NE(probe.out.find("width=320"), std::string::npos) << probe.out;
    const auto duration_at = probe.out.find("duration=");
    ASSERT_NE(duration_at, std::string::npos) << probe.out;
    EXPECT_NEAR(std::atof(probe.out.c_str() + duration_at + 9), 3.0, 0.1) << probe.out;
    const auto frames_at = probe.out.find("nb_read_frames=");
    ASSERT_NE(frames_at, std::string::npos) << probe.out;
    const int frames = std::atoi(probe.out.c_str() + frames_at + 15);
    EXPECT_NEAR(frames, 90, 1) << probe.out;
    // The copy opens in the player in place of the source and plays to its last frame.
    const RgbaImage last = reference(copy, frames - 1);
    ASSERT_TRUE(test_support::wait_until([&] { return shows(last); }, 30s))
        << "see " << save_screenshot("copy-not-shown");
    save_screenshot("copy-open");

    EXPECT_EQ(stop_kivo(), 0);
}

TEST_F(PlayerE2e, PlayingDrawsOnlyWhatChangesAndLeavesNothingStale) {
    const fs::path video = make_video("Kivo clip.mp4");
    const RgbaImage first = reference(video, 0);
    ASSERT_EQ(open_newest_tile(first, {"KIVO_LOG=kivo::shell=debug"}), "");
    const auto picture = picture_box(x11().grab());
    ASSERT_TRUE(picture);
    const RgbaImage row_before = x11().grab(w.x, picture->y1, w.width, w.y + w.height - 168 - picture->y1);

    // Thirty frames' worth of drawing while it plays: the picture (with its
    // black edge), the timeline and the time label under it, nothing else.
    // A window drawn whole now and then is no fault: the fonts built after
    // start-up may come in meanwhile and change every text, or a window
    // leaving the screen may uncover it; every frame drawn whole is.
    DamageWatch damage(display(), w.id);
    ASSERT_TRUE(damage.watching());
    int pictures = 0, whole = 0;
    for (int drawn = 0; drawn < 30;) {
        const auto rects = damage.next(30s);
        ASSERT_FALSE(rects.empty()) << "it stopped drawing; see " << save_screenshot("not-drawing");
        drawn += int(rects.size());
        for (const DamageRect& r : rects) {
            if (r.area() == long(w.width) * w.height) {
                ++whole;
                continue;
            }
            const int x0 = w.x + r.x0, y0 = w.y + r.y0, x1 = w.x + r.x1, y1 = w.y + r.y1;
            const bool in_picture =
                x0 >= picture->x0 - 4 && y0 >= picture->y0 - 4 && x1 <= picture->x1 + 4 && y1 <= picture->y1 + 4;
            const bool in_row = y0 >= picture->y1 && y1 <= w.y + w.height - 168;
            EXPECT_TRUE(in_picture || in_row) << "drawn while playing: " << r.x0 << "," << r.y0 << " " << r.x1 - r.x0
                                              << "x" << r.y1 - r.y0;
            if (in_picture && r.area() >= long(kVideoWidth) * kVideoHeight) ++pictures;
        }
    }
    EXPECT_LE(whole, 2) << "the window was drawn whole while only its picture changed\n" << kivo_stderr();
    EXPECT_GT(pictures, 0) << "the picture itself was never drawn";

    // The time label and the timeline's cursor move on the screen.
    ASSERT_TRUE(test_support::wait_until(
        [&] {
            return x11().grab(w.x, picture->y1, w.width, w.y + w.height - 168 - picture->y1).pixels !=
                   row_before.pixels;
        },
        30s))
        << "the time label and the timeline stood still; see " << save_screenshot("row-still");

    // Paused, the window shows what a whole redraw of it shows, to the pixel.
    x11().key("space", {}, kKeyHold);
    ASSERT_TRUE(wait_until_still(2500ms, 30s)) << "see " << save_screenshot("not-paused");
    (void)damage.next(0ms);
    const RgbaImage shown = x11().grab(w.x, w.y, w.width, w.height);
    damage.expose();
    bool redrawn = false;
    while (!redrawn) {
        const auto rects = damage.next(30s);
        ASSERT_FALSE(rects.empty()) << "no redraw after the window was exposed";
        for (const DamageRect& r : rects) redrawn = redrawn || r.area() == long(w.width) * w.height;
    }
    const RgbaImage redrawn_whole = x11().grab(w.x, w.y, w.width, w.height);
    if (redrawn_whole.pixels != shown.pixels) {
        save_png(shown, artifacts_dir() / "shown.png");
        save_png(redrawn_whole, artifacts_dir() / "redrawn.png");
        ADD_FAILURE() << "the window showed stale pixels; see " << artifacts_dir();
    }
    EXPECT_EQ(stop_kivo(), 0);
}

}  // namespace
}  // namespace kivo::e2e
