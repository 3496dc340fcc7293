// Screen recording end to end: the real kivo records a region over a window
// whose counter band and square change 30 times a second; the file is then
// read back with ffprobe, ffmpeg and Pillow, frame by frame, each frame held
// against what the screen showed in its slot.

#include <signal.h>

#include <algorithm>
#include <atomic>
#include <cstdlib>
#include <fstream>
#include <functional>
#include <limits>
#include <map>
#include <sstream>
#include <thread>

#include <gtest/gtest.h>

#include "capture_desk.hpp"
#include "counter_window.hpp"
#include "kivo_fixture.hpp"
#include "recording_timeline.hpp"
#include "test_support/process.hpp"

namespace kivo::e2e {
namespace {

namespace fs = std::filesystem;
using test_support::wait_until;
using Clock = std::chrono::steady_clock;

const std::vector<std::string> kCtrlAlt = {"Control_L", "Alt_L"};
// A grab is asked for within its frame's slot; on a busy machine the server
// may read the screen up to this long after the slot's end.
constexpr double kLateGrab = 100;
// A writer that fell behind loses the frames it had no room for, at the
// end too, where no later frame fills their slots.
constexpr double kLostTail = 500;
// What the recorder logs when it leaves out a stall of a second or more.
constexpr std::string_view kStallLeftOut = "the gap is left out";

struct Rgb {
    int r, g, b;
};

// One decoded frame, RGB.
struct Frame {
    int width = 0, height = 0;
    const std::uint8_t* data = nullptr;
    Rgb at(int x, int y) const {
        const std::uint8_t* p = data + (std::size_t(y) * width + x) * 3;
        return {p[0], p[1], p[2]};
    }
    int counter() const {
        int n = 0;
        for (int b = 0; b < kBits; ++b) {
            const Rgb c = at(8 + b * kCell + kCell / 2, kBandY + kCell / 2);
            if (c.r + c.g + c.b > 3 * 128) n |= 1 << b;
        }
        return n;
    }
    // The square's left edge on its middle row, or -1.
    int square() const {
        for (int x = 0; x < width; ++x) {
            const Rgb c = at(x, kSquareY + kSquare / 2);
            if (c.r > 170 && c.g < 90 && c.b < 90) return x;
        }
        return -1;
    }
};

class RecordingTest : public KivoTest {
protected:
    void SetUp() override {
        KivoTest::SetUp();
        desk_ = std::make_unique<CaptureDesk>(display());
    }
    void TearDown() override {
        counter_.reset();
        desk_.reset();
        KivoTest::TearDown();
    }

    void start(const std::string& settings) {
        seed_settings(settings);
        ASSERT_TRUE(start_kivo());
        ASSERT_TRUE(x11().wait_for_window("Kivo", kWindowTimeout)) << "no main window";
        counter_ = std::make_unique<CounterWindow>(display(), 100, 100);
    }

    // Ctrl+Alt+R, then a drag over the counter window's 320 x 240 top-left
    // part, ending on its bottom-right corner (outside the region); the
    // pointer is then parked at `park`.
    // Returns when the bar showed.
    Clock::time_point start_recording(int park_x, int park_y) {
        record_drag(100, 100, 420, 340, park_x, park_y);
        const Clock::time_point shown = Clock::now();
        if (!HasFatalFailure()) save_screenshot("recording");
        return shown;
    }

    // Ctrl+Alt+R, a drag from (x0, y0) to (x1, y1), the pointer parked at
    // `park`; returns once the recording bar shows.
    void record_drag(int x0, int y0, int x1, int y1, int park_x, int park_y) {
        desk_->press("r", kCtrlAlt);
        ASSERT_TRUE(wait_until([&] {
            for (const auto& w : x11().top_levels())
                if (w.viewable && w.title == "Kivo overlay 1") return true;
            return false;
        })) << "no overlay";
        desk_->drag(x0, y0, x1, y1);
        desk_->move(park_x, park_y);
        ASSERT_TRUE(wait_until([&] { return bar().has_value(); }, 30s)) << "no recording bar";
    }

    std::optional<TopLevel> bar() {
        for (const auto& w : x11().top_levels())
            if (w.viewable && w.title == "Kivo" && w.width == 340 && w.height == 52) return w;
        return std::nullopt;
    }

    // The bar's buttons from the right: Discard, Stop, Pause.
    void click_bar_button(int from_right) {
        const auto b = bar();
        ASSERT_TRUE(b) << "no bar";
        desk_->click(b->x + 340 - 14 - 17 - from_right * (34 + 8), b->y + 26);
    }

    // Whether the bar's light shows the pause: yellow, where it is red while recording.
    bool bar_paused() {
        const auto b = bar();
        if (!b) return false;
        const RgbaImage shot = x11().grab(b->x, b->y, b->width, b->height);
        for (std::size_t i = 0; i + 3 < shot.pixels.size(); i += 4)
            if (shot.pixels[i] > 230 && std::abs(shot.pixels[i + 1] - 196) < 20 && shot.pixels[i + 2] < 40) return true;
        return false;
    }

    // Clicks Pause (or Resume) and returns once the bar shows the recording
    // paused (or running): the bar shows the flag the capture thread reads.
    Clock::time_point click_pause(bool pause) {
        click_bar_button(2);
        EXPECT_TRUE(wait_until([&] { return bar_paused() == pause; }, 30s))
            << (pause ? "the bar does not show the pause" : "the bar still shows the pause");
        return Clock::now();
    }

    // Adds the picture at frame k, showing count n, with its slot at
    // `slot_start` and its times on the test's clock as `ms` gives them.
    void place(std::vector<PlacedPicture>& pictures, std::size_t k, int n, double slot_start,
               const std::function<double(Clock::time_point)>& ms) {
        const std::string name = "frame " + std::to_string(k) + " (count " + std::to_string(n) + ")";
        const auto span = counter_->shown(n);
        if (!span) {
            ADD_FAILURE() << name << ": the window never showed that count";
            return;
        }
        pictures.push_back({name, slot_start, ms(span->from), ms(span->until)});
    }

    // Waits until the bar has gone: the recorder has been told to stop by then.
    Clock::time_point wait_for_stop() {
        EXPECT_TRUE(wait_until([&] { return !bar(); }, 60s)) << "the bar stays after the stop";
        return Clock::now();
    }

    // The recording's last slot, `end` after the origin of the timeline's
    // last part, ends when the recorder was told to stop: no later than the
    // bar showed the stop taken, and before the stop was asked for only by
    // the last moments, which a writer that fell behind may lose.
    static void expect_ends_at_the_stop(const TimelinePart& last, double end, double stop_asked, double stopped,
                                        double slot) {
        EXPECT_GE(last.latest + end, stop_asked - kLostTail) << "the recording ends before the stop";
        EXPECT_LE(last.earliest + end, stopped + kLateGrab + slot) << "the recording runs on after the stop";
    }

    // How often the recorder fell so far behind that it left the gap out.
    std::size_t stalls_left_out() const {
        const std::string log = kivo_stderr();
        std::size_t n = 0;
        for (auto at = log.find(kStallLeftOut); at != std::string::npos; at = log.find(kStallLeftOut, at + 1)) ++n;
        return n;
    }

    // Waits for the one finished video of this extension, with no part file beside it.
    std::optional<fs::path> finished_video(const std::string& ext) {
        std::optional<fs::path> found;
        wait_until(
            [&] {
                found.reset();
                std::size_t parts = 0;
                for (const auto& e : fs::directory_iterator(save_dir())) {
                    const std::string name = e.path().filename().string();
                    if (name.ends_with(".part")) ++parts;
                    else if (name.ends_with("." + ext) && fs::file_size(e.path()) > 0) found = e.path();
                }
                return found && parts == 0 && x11().wait_for_window("Kivo", 0s).has_value() && !bar();
            },
            60s);
        return found;
    }

    std::unique_ptr<CaptureDesk> desk_;
    std::unique_ptr<CounterWindow> counter_;
};

// A dropped or shifted picture misplaces all those after it: the first few tell.
void expect_none_misplaced(const Timeline& timeline) {
    constexpr std::size_t kShown = 8;
    for (std::size_t i = 0; i < std::min(timeline.misplaced.size(), kShown); ++i)
        ADD_FAILURE() << timeline.misplaced[i];
    if (timeline.misplaced.size() > kShown)
        ADD_FAILURE() << "and " << timeline.misplaced.size() - kShown << " pictures more are misplaced";
}

// Milliseconds from `origin` on the test's clock; the end of time is infinite.
std::function<double(Clock::time_point)> milliseconds_since(Clock::time_point origin) {
    return [origin](Clock::time_point t) {
        if (t == Clock::time_point::max()) return std::numeric_limits<double>::infinity();
        return std::chrono::duration<double, std::milli>(t - origin).count();
    };
}

std::map<std::string, std::string> probe(const fs::path& video) {
    const auto r = test_support::run_process({"ffprobe", "-v", "error", "-select_streams", "v:0", "-show_entries",
                                              "stream=codec_name,width,height,r_frame_rate:format=duration", "-of",
                                              "default=noprint_wrappers=1", video.string()});
    std::map<std::string, std::string> values;
    std::istringstream lines(r.out);
    for (std::string line; std::getline(lines, line);)
        if (auto eq = line.find('='); eq != std::string::npos) values[line.substr(0, eq)] = line.substr(eq + 1);
    return values;
}

TEST_F(RecordingTest, AnMp4HoldsTheRegionFrameByFrameWithoutThePause) {
    start(R"({"video_fps": 30, "video_format": "Mp4", "highlight_cursor": false, "focus_after_capture": false})");
    const Clock::time_point started = start_recording(900, 700);
    ASSERT_FALSE(HasFatalFailure());
    // A third of a second in which the window does not repaint, as a busy
    // machine's does: the recording shows it, and is not at fault for it.
    counter_->stall(counter_->now() + 30, 10);
    std::this_thread::sleep_for(3s);  // the recording's first part
    const Clock::time_point pause_clicked = Clock::now();
    const Clock::time_point paused = click_pause(true);
    ASSERT_FALSE(HasFatalFailure());
    std::this_thread::sleep_for(2s);
    save_screenshot("paused");
    const Clock::time_point resume_clicked = Clock::now();
    const Clock::time_point resumed = click_pause(false);
    ASSERT_FALSE(HasFatalFailure());
    std::this_thread::sleep_for(2s);
    const Clock::time_point stop_asked = Clock::now();
    desk_->press("r", kCtrlAlt);  // the shortcut again stops
    const Clock::time_point stopped = wait_for_stop();

    const auto video = finished_video("mp4");
    ASSERT_TRUE(video) << "no video in " << save_dir();
    fs::copy_file(*video, artifacts_dir() / "recording.mp4", fs::copy_options::overwrite_existing);
    const auto info = probe(*video);
    EXPECT_EQ(info.at("codec_name"), "h264");
    EXPECT_EQ(info.at("width"), "320");
    EXPECT_EQ(info.at("height"), "240");
    EXPECT_EQ(info.at("r_frame_rate"), "30/1");
    const double duration = std::stod(info.at("duration"));
    const auto ms = milliseconds_since(started);

    const auto decoded = test_support::run_process(
        {"ffmpeg", "-v", "error", "-i", video->string(), "-f", "rawvideo", "-pix_fmt", "rgb24", "-"});
    const std::size_t frame_bytes = 320 * 240 * 3;
    ASSERT_GT(decoded.out.size(), frame_bytes * 100);
    const std::size_t count = decoded.out.size() / frame_bytes;
    EXPECT_NEAR(duration, double(count) / 30, 1.0 / 30) << "the file's length is not its frames'";
    std::vector<int> counters;
    for (std::size_t k = 0; k < count; ++k) {
        const Frame f{320, 240, reinterpret_cast<const std::uint8_t*>(decoded.out.data()) + k * frame_bytes};
        const int n = f.counter();
        counters.push_back(n);
        EXPECT_NEAR(f.square(), square_left(n), 2) << "frame " << k;
        // Grey where nothing is drawn: no overlay shade, no frame strip at the edges.
        for (const auto& [x, y] : {std::pair{0, 0}, {319, 0}, {0, 239}, {160, 120}, {300, 40}, {4, 150}}) {
            const Rgb c = f.at(x, y);
            EXPECT_NEAR(c.r, kGrey, 8) << "frame " << k << " at " << x << "," << y;
            EXPECT_NEAR(c.g, kGrey, 8) << "frame " << k << " at " << x << "," << y;
            EXPECT_NEAR(c.b, kGrey, 8) << "frame " << k << " at " << x << "," << y;
        }
        if (k == 0) {
            std::ofstream raw(artifacts_dir() / "frame0.rgb", std::ios::binary);
            raw.write(decoded.out.data(), std::streamsize(frame_bytes));
        }
    }
    // Frame k holds slot k, a 30th of a second long. Moments the capture
    // skipped are filled by repeating the next picture, so a picture's own
    // slot is that of the last frame of its run.
    constexpr double kSlot = 1000.0 / 30;
    std::vector<PlacedPicture> pictures;
    for (std::size_t k = 0; k < counters.size(); ++k)
        if (k + 1 == counters.size() || counters[k + 1] != counters[k])
            place(pictures, k, counters[k], double(k) * kSlot, ms);
    const Timeline timeline = fit_timeline(pictures, kSlot, kLateGrab);
    expect_none_misplaced(timeline);
    // The slots move on once, over the pause, where the first picture that
    // was still on the screen when the Resume click began stands.
    ASSERT_EQ(timeline.parts.size(), 2 + stalls_left_out()) << "the slots move on once, over the pause";
    const auto first_after = std::ranges::find_if(
        pictures, [&](const PlacedPicture& p) { return p.shown_until >= ms(resume_clicked); });
    ASSERT_NE(first_after, pictures.begin()) << "nothing before the pause";
    ASSERT_NE(first_after, pictures.end()) << "nothing after the pause";
    const auto after = std::ranges::find(timeline.parts, std::size_t(first_after - pictures.begin()),
                                         &TimelinePart::first);
    ASSERT_NE(after, timeline.parts.end()) << "the slots do not move on where " << first_after->name << " stands";
    const TimelinePart& before = *(after - 1);
    EXPECT_LE((first_after - 1)->shown_from, ms(paused) + kLateGrab)
        << "the last frame before the pause, " << (first_after - 1)->name << ", is from inside it";
    // The capture notices the pause and its end a poll late.
    const double poll = kLateGrab + kSlot;
    EXPECT_GE(after->latest - before.earliest, ms(resume_clicked) - ms(paused) - poll)
        << "less than the pause is left out";
    EXPECT_LE(after->earliest - before.latest, ms(resumed) - ms(pause_clicked) + poll)
        << "more than the pause is left out";
    expect_ends_at_the_stop(timeline.parts.back(), double(count) * kSlot, ms(stop_asked), ms(stopped), kSlot);
    EXPECT_EQ(stop_kivo(), 0);
}

// The pointer goes no further than the screen's last pixel: a region dragged
// to it records the last columns and rows, in a file of the region's own even
// size with nothing cut off.
TEST_F(RecordingTest, ARegionDraggedToTheScreensCornerRecordsItsLastPixels) {
    seed_settings(R"({"video_fps": 30, "video_format": "Mp4", "highlight_cursor": false})");
    ASSERT_TRUE(start_kivo());
    ASSERT_TRUE(x11().wait_for_window("Kivo", kWindowTimeout)) << "no main window";
    // Grey, but for the screen's last two columns and rows, which are red.
    RgbaImage corner = RgbaImage::filled(520, 380, 0xff000000u | kGrey << 16 | kGrey << 8 | kGrey);
    for (std::uint32_t y = 0; y < corner.height; ++y)
        for (std::uint32_t x = 0; x < corner.width; ++x)
            if (x >= 518 || y >= 378) {
                std::uint8_t* p = corner.at(x, y);
                p[0] = 224, p[1] = 0, p[2] = 0;
            }
    desk_->show_picture_window(1400, 700, corner, "Corner");

    record_drag(1500, 800, 1919, 1079, 900, 300);  // the pointer parked out of the picture
    ASSERT_FALSE(HasFatalFailure());
    save_screenshot("recording");
    std::this_thread::sleep_for(1s);  // a second of video
    desk_->press("r", kCtrlAlt);

    const auto video = finished_video("mp4");
    ASSERT_TRUE(video) << "no video in " << save_dir();
    fs::copy_file(*video, artifacts_dir() / "corner.mp4", fs::copy_options::overwrite_existing);
    const auto info = probe(*video);
    ASSERT_EQ(info.at("width"), "420");
    ASSERT_EQ(info.at("height"), "280");
    // The last frame: the first ones may still show the pointer where the
    // drag ended, on the screen's last pixel, before it was parked.
    const auto decoded = test_support::run_process(
        {"ffmpeg", "-v", "error", "-i", video->string(), "-f", "rawvideo", "-pix_fmt", "rgb24", "-"});
    constexpr std::size_t kFrameBytes = 420 * 280 * 3;
    ASSERT_GE(decoded.out.size(), kFrameBytes);
    const Frame f{420, 280, reinterpret_cast<const std::uint8_t*>(decoded.out.data() + decoded.out.size() - kFrameBytes)};
    const auto red = [](Rgb c) { return c.r > 170 && c.g < 90 && c.b < 90; };
    const auto grey = [](Rgb c) {
        return std::abs(c.r - kGrey) < 16 && std::abs(c.g - kGrey) < 16 && std::abs(c.b - kGrey) < 16;
    };
    const auto named = [&f](int x, int y) {
        const Rgb c = f.at(x, y);
        return "the screen's pixel " + std::to_string(1500 + x) + "," + std::to_string(800 + y) + " is " +
               std::to_string(c.r) + "," + std::to_string(c.g) + "," + std::to_string(c.b);
    };
    for (const auto& [x, y] : {std::pair{419, 140}, {418, 140}, {140, 279}, {140, 278}, {419, 279}})
        EXPECT_TRUE(red(f.at(x, y))) << named(x, y);
    for (const auto& [x, y] : {std::pair{415, 140}, {140, 275}, {0, 0}, {200, 140}})
        EXPECT_TRUE(grey(f.at(x, y))) << named(x, y);
    EXPECT_EQ(stop_kivo(), 0);
}

TEST_F(RecordingTest, DiscardLeavesNoFile) {
    start(R"({"video_fps": 30, "video_format": "Mp4"})");
    start_recording(900, 700);
    ASSERT_FALSE(HasFatalFailure());
    std::this_thread::sleep_for(1s);
    click_bar_button(0);  // Discard
    ASSERT_TRUE(wait_until([&] { return !bar() && x11().wait_for_window("Kivo", 0s).has_value(); }, 60s));
    // The writer has ended once the main window is back.
    std::vector<std::string> left;
    for (const auto& e : fs::directory_iterator(save_dir())) left.push_back(e.path().filename().string());
    EXPECT_TRUE(left.empty()) << left.front();
    EXPECT_EQ(stop_kivo(), 0);
}

// The names of the files in the save folder, hidden part files apart.
std::vector<std::string> visible_names(const fs::path& folder) {
    std::vector<std::string> names;
    for (const auto& e : fs::directory_iterator(folder)) {
        const std::string name = e.path().filename().string();
        if (!name.starts_with(".")) names.push_back(name);
    }
    return names;
}

std::size_t part_files_in(const fs::path& folder) {
    std::size_t n = 0;
    for (const auto& e : fs::directory_iterator(folder)) n += e.path().filename().string().ends_with(".part") ? 1 : 0;
    return n;
}

// While a recording runs, nothing stands under its name: the library would
// list an empty file. Killed, it leaves only its hidden part file, which the
// next start removes at once.
TEST_F(RecordingTest, NoEmptyFileStandsUnderTheNameDuringARecordingNorAfterAKill) {
    start(R"({"video_fps": 30, "video_format": "Mp4"})");
    start_recording(900, 700);
    ASSERT_FALSE(HasFatalFailure());
    ASSERT_TRUE(wait_until([&] { return part_files_in(save_dir()) == 1; }, 30s)) << "no part file";
    for (int i = 0; i < 5; ++i) {
        EXPECT_EQ(visible_names(save_dir()), std::vector<std::string>{});
        std::this_thread::sleep_for(200ms);
    }
    const pid_t pid = kivo_pid();
    ASSERT_GT(pid, 0);
    ASSERT_EQ(::kill(pid, SIGKILL), 0);
    ASSERT_TRUE(wait_until([&] { return test_support::process_ended(pid); }, 30s)) << "kivo did not end";
    EXPECT_EQ(part_files_in(save_dir()), 1u) << "the killed recording's part file";
    EXPECT_EQ(visible_names(save_dir()), std::vector<std::string>{});

    ASSERT_TRUE(start_kivo());
    ASSERT_TRUE(x11().wait_for_window("Kivo", kWindowTimeout)) << "no main window";
    EXPECT_TRUE(wait_until([&] { return part_files_in(save_dir()) == 0; }, 30s)) << "the leftover stays";
    EXPECT_EQ(visible_names(save_dir()), std::vector<std::string>{});
    EXPECT_EQ(stop_kivo(), 0);
}

TEST_F(RecordingTest, AGifHasThePointerWithItsHighlightAndDelaysThatAddUp) {
    start(R"({"video_fps": 30, "video_format": "Gif", "gif_quality": "High", "highlight_cursor": true})");
    const Clock::time_point started = start_recording(260, 200);  // inside the region, on plain grey
    ASSERT_FALSE(HasFatalFailure());
    std::this_thread::sleep_for(2s);
    const Clock::time_point stop_asked = Clock::now();
    desk_->press("r", kCtrlAlt);
    const Clock::time_point stopped = wait_for_stop();
    const auto gif = finished_video("gif");
    ASSERT_TRUE(gif) << "no GIF in " << save_dir();
    fs::copy_file(*gif, artifacts_dir() / "recording.gif", fs::copy_options::overwrite_existing);

    // Pillow: the size, each frame's count and start in ms (its delays
    // added up), and the last frame's pixels around the pointer (region
    // point 160, 100).
    const std::string script = R"(
import sys
from PIL import Image
def count(frame):
    rgb = frame.convert('RGB')
    n = 0
    for b in range(16):
        if sum(rgb.getpixel((8 + b * 16 + 8, 16))) > 3 * 128: n |= 1 << b
    return n
im = Image.open(sys.argv[1])
total = 0
frames = 0
last_duration = 0
while True:
    print('frame', count(im), total)
    last_duration = im.info.get('duration', 0)
    total += last_duration
    frames += 1
    try:
        im.seek(im.tell() + 1)
    except EOFError:
        break
rgb = im.convert('RGB')
print('size', im.size[0], im.size[1])
print('frames', frames)
print('total', total)
print('last', last_duration)
yellow = 0
dark = 0
for y in range(100 - 24, 100 + 24):
    for x in range(160 - 24, 160 + 24):
        r, g, b = rgb.getpixel((x, y))
        if abs(r - 172) < 14 and abs(g - 158) < 14 and abs(b - 83) < 16: yellow += 1
        if abs(r - 89) < 16 and abs(g - 75) < 16 and b < 30: dark += 1
print('yellow', yellow)
print('dark', dark)
)";
    const auto r = test_support::run_process({"/usr/bin/python3", "-c", script, gif->string()});
    std::map<std::string, double> v;
    std::vector<std::pair<int, double>> frames;  // count, start
    std::istringstream lines(r.out);
    for (std::string key; lines >> key;) {
        if (key == "size") {
            double w, h;
            lines >> w >> h;
            v["w"] = w, v["h"] = h;
        } else if (key == "frame") {
            int n;
            double start;
            lines >> n >> start;
            frames.emplace_back(n, start);
        } else {
            lines >> v[key];
        }
    }
    ASSERT_EQ(r.status, 0) << r.out;
    EXPECT_EQ(v["w"], 320);
    EXPECT_EQ(v["h"], 240);
    EXPECT_GT(v["frames"], 10);
    // The delays put each frame where the screen showed its picture: a
    // frame's time is the middle of its slot, 15 a second at High quality,
    // rounded to a hundredth of a second.
    constexpr double kSlot = 1000.0 / 15;
    const auto ms = milliseconds_since(started);
    std::vector<PlacedPicture> pictures;
    for (std::size_t k = 0; k < frames.size(); ++k)
        place(pictures, k, frames[k].first, frames[k].second - kSlot / 2, ms);
    const Timeline timeline = fit_timeline(pictures, kSlot, kLateGrab, 10);
    expect_none_misplaced(timeline);
    EXPECT_EQ(timeline.parts.size(), 1 + stalls_left_out()) << "the slots move on in the middle";
    // The last frame's own delay is how long its picture stays, not its slot.
    if (!frames.empty())
        expect_ends_at_the_stop(timeline.parts.back(), frames.back().second + kSlot / 2, ms(stop_asked), ms(stopped),
                                kSlot);
    // The highlight's disc (radius 18 around the pointer) over the pointer,
    // whose black shows through it as a dark yellow.
    EXPECT_GT(v["yellow"], 400);
    EXPECT_GT(v["dark"], 5);
    EXPECT_EQ(stop_kivo(), 0);
}

}  // namespace
}  // namespace kivo::e2e
