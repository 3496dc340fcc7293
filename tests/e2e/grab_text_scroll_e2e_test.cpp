// Grab text and the scrolling capture end to end: the real kivo, a window of
// known text, a window that scrolls a known page on the wheel, the clipboard
// and the stored capture compared with what was on screen.

#include <gtest/gtest.h>

#include <atomic>
#include <cstring>
#include <fstream>
#include <sstream>
#include <thread>

#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <poll.h>
#include <time.h>

#include "capture_desk.hpp"
#include "core/image.hpp"
#include "editor/render/text/draw.hpp"
#include "editor/render/text/pixmap.hpp"
#include "kivo_fixture.hpp"
#include "test_support/line_tops.hpp"
#include "test_support/process.hpp"

namespace kivo::e2e {
namespace {

namespace fs = std::filesystem;
using test_support::line_tops;
using test_support::pitches;
using test_support::wait_until;

const std::vector<std::string> kCtrlAlt = {"Control_L", "Alt_L"};
constexpr std::uint32_t kTextPitch = 22;

// Rows of grey noise, each row unlike the others.
RgbaImage noise_rows(std::uint32_t width, std::uint32_t height, std::uint32_t seed) {
    RgbaImage page = RgbaImage::filled(width, height, 0xFF000000u);
    for (std::uint32_t y = 0; y < height; ++y)
        for (std::uint32_t x = 0; x < width; ++x) {
            std::uint64_t h = (std::uint64_t(y) << 32 | (x / 2)) * 0x9E3779B97F4A7C15ull + seed;
            h ^= h >> 29;
            h *= 0xBF58476D1CE4E5B9ull;
            h ^= h >> 32;
            auto* p = page.at(x, y);
            p[0] = std::uint8_t(h);
            p[1] = std::uint8_t(h >> 8);
            p[2] = std::uint8_t(h >> 16);
        }
    return page;
}

RgbaImage rows(const RgbaImage& picture, std::uint32_t from, std::uint32_t count) {
    RgbaImage out{picture.width, count, {}};
    out.pixels.assign(picture.pixels.begin() + std::ptrdiff_t(from) * picture.width * 4,
                      picture.pixels.begin() + std::ptrdiff_t(from + count) * picture.width * 4);
    return out;
}

RgbaImage stacked(std::initializer_list<const RgbaImage*> parts) {
    RgbaImage out{(*parts.begin())->width, 0, {}};
    for (const auto* p : parts) {
        out.height += p->height;
        out.pixels.insert(out.pixels.end(), p->pixels.begin(), p->pixels.end());
    }
    return out;
}

// A window with a fixed header and footer around a page that moves a set
// number of pixels a wheel notch, served by a thread on a connection of its own.
class ScrollingWindow {
public:
    struct Page {
        RgbaImage header, page, footer;  // all of one width
        std::uint32_t height = 0;        // the window's
        std::uint32_t notch = 40;
    };
    // Noise rows under a fixed header and above a fixed footer of noise.
    static Page noise_page() {
        return {noise_rows(300, 30, 7), noise_rows(300, 1200, 9), noise_rows(300, 30, 8), 400, 40};
    }

    ScrollingWindow(const std::string& display_name, int x, int y, Page page = noise_page())
        : header_(std::move(page.header)), footer_(std::move(page.footer)), page_(std::move(page.page)),
          width_(page_.width), height_(page.height), notch_(page.notch) {
        display_ = XOpenDisplay(display_name.c_str());
        ::Window root = DefaultRootWindow(display_);
        window_ = XCreateSimpleWindow(display_, root, x, y, width_, height_, 0, 0, 0);
        XSelectInput(display_, window_, ButtonPressMask);
        XClassHint hint{const_cast<char*>("scrolling"), const_cast<char*>("Scrolling")};
        XSetClassHint(display_, window_, &hint);
        XStoreName(display_, window_, "Scrolling page");
        show();
        XMapRaised(display_, window_);
        XSync(display_, False);
        thread_ = std::thread([this] { serve(); });
    }
    ~ScrollingWindow() {
        stop_ = true;
        thread_.join();
        XCloseDisplay(display_);
    }

    // What a perfect stitch holds: the header, the whole page, the footer.
    RgbaImage whole() const { return stacked({&header_, &page_, &footer_}); }
    // What the window shows before any wheel.
    RgbaImage first_view() const { return view(0); }
    // The longest a wheel notch waited, from the server's event to the page
    // moved on screen. The capture waits a fixed time for a page to settle,
    // so a machine too busy to run this thread in time ends it early.
    std::chrono::milliseconds slowest_answer() const { return std::chrono::milliseconds(slowest_ms_.load()); }

private:
    void serve() {
        pollfd fd{ConnectionNumber(display_), POLLIN, 0};
        while (!stop_) {
            // The notches that came together are shown at once, as a page
            // does: on a busy machine one shown a notch at a time could look
            // settled half way.
            const std::int64_t before = offset_;
            std::optional<Time> oldest;
            while (XPending(display_)) {
                XEvent e;
                XNextEvent(display_, &e);
                if (e.type != ButtonPress) continue;
                if (!oldest) oldest = e.xbutton.time;
                const std::int64_t last = page_.height - band();
                if (e.xbutton.button == 5) offset_ = std::min<std::int64_t>(offset_ + notch_, last);
                if (e.xbutton.button == 4) offset_ = std::max<std::int64_t>(offset_ - notch_, 0);
            }
            if (offset_ != before) show();
            if (oldest) note_answer(*oldest);
            ::poll(&fd, 1, 20);
        }
    }

    // The server stamps events with its monotonic clock in milliseconds.
    void note_answer(Time event_time) {
        timespec now{};
        ::clock_gettime(CLOCK_MONOTONIC, &now);
        const auto now_ms = std::uint32_t(std::uint64_t(now.tv_sec) * 1000 + std::uint64_t(now.tv_nsec) / 1000000);
        const std::int64_t waited = std::int32_t(now_ms - std::uint32_t(event_time));
        if (waited > slowest_ms_) slowest_ms_ = waited;
    }

    std::uint32_t band() const { return height_ - header_.height - footer_.height; }

    RgbaImage view(std::int64_t offset) const {
        RgbaImage middle = rows(page_, std::uint32_t(offset), band());
        return stacked({&header_, &middle, &footer_});
    }

    void show() {
        const RgbaImage view = this->view(offset_);
        std::vector<std::uint32_t> pixels(std::size_t(width_) * height_);
        for (std::size_t i = 0; i < pixels.size(); ++i) {
            const std::uint8_t* p = &view.pixels[i * 4];
            pixels[i] = std::uint32_t(p[0]) << 16 | std::uint32_t(p[1]) << 8 | p[2];
        }
        const int screen = DefaultScreen(display_);
        XImage* image = XCreateImage(display_, DefaultVisual(display_, screen), 24, ZPixmap, 0,
                                     reinterpret_cast<char*>(pixels.data()), width_, height_, 32, 0);
        ::Pixmap pixmap = XCreatePixmap(display_, window_, width_, height_, 24);
        GC gc = XCreateGC(display_, pixmap, 0, nullptr);
        XPutImage(display_, pixmap, gc, image, 0, 0, 0, 0, width_, height_);
        XFreeGC(display_, gc);
        image->data = nullptr;
        XDestroyImage(image);
        XSetWindowBackgroundPixmap(display_, window_, pixmap);
        XFreePixmap(display_, pixmap);
        XClearWindow(display_, window_);
        XSync(display_, False);
    }

    RgbaImage header_, footer_, page_;
    std::uint32_t width_, height_, notch_;
    Display* display_ = nullptr;
    ::Window window_ = 0;
    std::int64_t offset_ = 0;
    std::atomic<std::int64_t> slowest_ms_{0};
    std::atomic<bool> stop_{false};
    std::thread thread_;
};

class GrabTextScrollTest : public KivoTest {
public:
    // For the shared test bodies.
    using KivoTest::display;
    using KivoTest::save_screenshot;
    using KivoTest::start_kivo;
    using KivoTest::stop_kivo;
    using KivoTest::x11;

protected:
    void SetUp() override {
        KivoTest::SetUp();
        desk_ = std::make_unique<CaptureDesk>(display());
    }
    void TearDown() override {
        desk_.reset();
        KivoTest::TearDown();
    }

public:
    bool open_overlay(const std::string& key) {
        desk_->press(key, kCtrlAlt);
        bool shown = wait_until(
            [&] {
                for (const auto& w : x11().top_levels())
                    if (w.viewable && w.title == "Kivo overlay 1") return true;
                return false;
            },
            20s);
        std::this_thread::sleep_for(300ms);
        return shown;
    }

    void drag(int x0, int y0, int x1, int y1) {
        desk_->move(x0, y0);
        desk_->button(true);
        desk_->move((x0 + x1) / 2, (y0 + y1) / 2);
        desk_->move(x1, y1);
        desk_->button(false);
    }

    std::unique_ptr<CaptureDesk> desk_;
};

// Where a rectangle of the text field's fill stands in `shot`, between the
// rows `top` and `bottom`; its bounds, or none.
struct Box {
    int left = 0, top = 0, right = 0, bottom = 0;  // right and bottom excluded
};
std::optional<Box> field_fill(const RgbaImage& shot, int top, int bottom) {
    std::optional<Box> box;
    for (int y = std::max(top, 0); y < std::min(bottom, int(shot.height)); ++y)
        for (int x = 0; x < int(shot.width); ++x) {
            const std::uint8_t* p = shot.at(std::uint32_t(x), std::uint32_t(y));
            if (p[0] != 11 || p[1] != 13 || p[2] != 17) continue;
            if (!box) box = Box{x, y, x + 1, y + 1};
            box->left = std::min(box->left, x);
            box->right = std::max(box->right, x + 1);
            box->bottom = std::max(box->bottom, y + 1);
        }
    return box;
}

// The rows of `box` that hold light text pixels, as bands [first, last].
std::vector<std::pair<int, int>> text_bands(const RgbaImage& shot, const Box& box) {
    std::vector<std::pair<int, int>> bands;
    for (int y = box.top; y < box.bottom; ++y) {
        bool lit = false;
        for (int x = box.left; x < box.right && !lit; ++x) lit = shot.at(std::uint32_t(x), std::uint32_t(y))[0] > 128;
        if (!lit) continue;
        if (!bands.empty() && bands.back().second == y - 1) bands.back().second = y;
        else bands.emplace_back(y, y);
    }
    return bands;
}

// Grabs two lines of text from a window through the overlay: the clipboard
// gets them, and the "Recognized text" window shows them under the top bar,
// in a field as tall as the two lines with nothing cut.
void grab_text_and_look_at_the_window(GrabTextScrollTest& test, CaptureDesk& desk) {
    using editor::render::pack_rgba;
    auto pixmap = editor::render::Pixmap::from_straight(RgbaImage::filled(600, 160, pack_rgba(255, 255, 255, 255)));
    editor::render::rasterize_text(pixmap, 20, 20, "Quarterly report ready", 22, pack_rgba(20, 24, 32, 255));
    editor::render::rasterize_text(pixmap, 20, 60, "Second line here", 22, pack_rgba(20, 24, 32, 255));
    ASSERT_TRUE(test.start_kivo());
    ASSERT_TRUE(test.x11().wait_for_window("Kivo", kWindowTimeout)) << "no main window";
    desk.show_picture_window(50, 50, pixmap.to_straight(), "Text");

    ASSERT_TRUE(test.open_overlay("t")) << "the grab text shortcut showed no overlay";
    test.drag(55, 55, 645, 205);
    std::optional<std::string> text;
    wait_until(
        [&] {
            text = clipboard_text(test.display());
            return text && *text == "Quarterly report ready\nSecond line here";
        },
        60s);
    EXPECT_EQ(text, "Quarterly report ready\nSecond line here");
    const auto main = test.x11().wait_for_window("Kivo", 20s);
    ASSERT_TRUE(main) << "the main window came back with the text";
    // The pointer away from every control, so that nothing shows hovered.
    const RgbaImage screen = test.x11().grab();
    desk.move(int(screen.width) - 1, int(screen.height) - 1);

    // The field between the top bar and the library strip (the strip's tiles share its fill).
    constexpr int kTopBar = 76, kStrip = 168;
    std::optional<Box> field;
    RgbaImage shot;
    wait_until([&] {
        shot = test.x11().grab(main->x, main->y, main->width, main->height);
        field = field_fill(shot, kTopBar, main->height - kStrip);
        return field && field->right - field->left > 300;
    });
    const auto path = test.save_screenshot("recognized-text");
    ASSERT_TRUE(field) << "no text field; see " << path;
    EXPECT_GE(field->top, kTopBar + 40) << "the window's title row is under the top bar; see " << path;
    EXPECT_LE(field->bottom - field->top, 360 + 2 * 12 + 2) << "see " << path;
    const auto bands = text_bands(shot, *field);
    ASSERT_EQ(bands.size(), 2u) << "both lines show; see " << path;
    EXPECT_GE(bands.front().first - field->top, 12) << "the first line whole, in its margin; see " << path;
    EXPECT_GE(field->bottom - 1 - bands.back().second, 12) << "the last line whole, nothing below it; see " << path;
    EXPECT_LE(field->bottom - 1 - bands.back().second, 40) << "the field fits its text; see " << path;
    EXPECT_EQ(test.stop_kivo(), 0);
}

TEST_F(GrabTextScrollTest, GrabTextPutsTheTwoLinesOnTheClipboard) { grab_text_and_look_at_the_window(*this, *desk_); }

// The smallest main window: a screen that leaves it no more room.
class GrabTextSmallWindowTest : public GrabTextScrollTest {
protected:
    std::string screen() const override { return "1300x720x24"; }
};

TEST_F(GrabTextSmallWindowTest, TheTextWindowFitsTheSmallestMainWindow) {
    grab_text_and_look_at_the_window(*this, *desk_);
}

// Kivo's log records of the scrolling capture, one a line.
std::string scroll_records(const std::string& stderr_text) {
    std::string out;
    std::istringstream lines(stderr_text);
    for (std::string line; std::getline(lines, line);)
        if (line.find("kivo::scroll") != std::string::npos) out += line + "\n";
    return out;
}

// The rows of `picture` that differ from `want` of the same size.
std::vector<std::uint32_t> wrong_rows(const RgbaImage& picture, const RgbaImage& want) {
    std::vector<std::uint32_t> wrong;
    for (std::uint32_t y = 0; y < want.height; ++y)
        for (std::uint32_t x = 0; x < want.width; ++x)
            if (std::memcmp(picture.at(x, y), want.at(x, y), 3) != 0) {
                wrong.push_back(y);
                break;
            }
    return wrong;
}

TEST_F(GrabTextScrollTest, ScrollingCaptureStitchesTheWholePage) {
    ASSERT_TRUE(start_kivo());
    ASSERT_TRUE(x11().wait_for_window("Kivo", kWindowTimeout)) << "no main window";
    ScrollingWindow page(display(), 50, 50);
    const RgbaImage first = page.first_view();
    ASSERT_TRUE(wait_until([&] {
        return x11().grab(50, 50, first.width, first.height).pixels == first.pixels;
    })) << "the page is not on screen";

    ASSERT_TRUE(open_overlay("s")) << "the scrolling capture shortcut showed no overlay";
    drag(50, 50, 350, 450);
    auto picture = wait_for_capture(1, 60s);
    ASSERT_TRUE(picture) << "no capture";
    save_screenshot("scroll-capture-done");
    EXPECT_EQ(stop_kivo(), 0);

    RecordProperty("slowest_wheel_answer_ms", int(page.slowest_answer().count()));
    const RgbaImage want = page.whole();
    const bool same_size = picture->width == want.width && picture->height == want.height;
    const std::vector<std::uint32_t> wrong = same_size ? wrong_rows(*picture, want) : std::vector<std::uint32_t>{};
    const std::string records = scroll_records(kivo_stderr());
    if ((!same_size || !wrong.empty()) && page.slowest_answer() > 150ms)
        GTEST_SKIP() << "the page answered a wheel after " << page.slowest_answer().count()
                     << " ms, past the capture's wait for it to settle: this machine was too busy\n"
                     << records;
    EXPECT_EQ(picture->width, want.width) << records;
    EXPECT_EQ(picture->height, want.height) << records;
    EXPECT_TRUE(wrong.empty()) << wrong.size() << " rows differ, the first " << wrong.front() << "\n" << records;
}

// A plain page of text in a window of 700 x 500 that scrolls a line a wheel
// notch: 120 lines 22 px apart of words in no order, each line starting with
// the same tall letters, so that its ink starts on the same row of its line;
// some lines reach below their baseline, others not; blank rows between and
// under the lines, nothing fixed.
ScrollingWindow::Page text_lines_page() {
    using editor::render::pack_rgba;
    constexpr std::uint32_t kLines = 120, kWidth = 700;
    static const char* const kWords[] = {"old", "hat", "jumping", "over", "lazy", "dog", "in", "the", "hall",
                                         "quiet", "page", "typed", "plain", "text", "and", "more", "words"};
    auto pixmap = editor::render::Pixmap::from_straight(
        RgbaImage::filled(kWidth, kLines * kTextPitch + 30, pack_rgba(255, 255, 255, 255)));
    std::uint32_t seed = 7;
    for (std::uint32_t i = 0; i < kLines; ++i) {
        std::string line = "Line " + std::to_string(1000 + i).substr(1) + ": the brown ox";
        seed = seed * 1103515245u + 12345u;
        for (std::uint32_t w = 0; w < 1 + (seed >> 16) % 8; ++w)
            line += std::string(" ") + kWords[(seed >> (w + 3)) % std::size(kWords)];
        editor::render::rasterize_text(pixmap, 30, float(4 + i * kTextPitch), line, 15, pack_rgba(20, 24, 32, 255));
    }
    const RgbaImage none{kWidth, 0, {}};
    return {none, pixmap.to_straight(), none, 500, kTextPitch};
}

RgbaImage crop(const RgbaImage& picture, std::uint32_t x, std::uint32_t y, std::uint32_t width, std::uint32_t height) {
    RgbaImage out{width, height, {}};
    for (std::uint32_t row = y; row < y + height; ++row)
        out.pixels.insert(out.pixels.end(), picture.at(x, row), picture.at(x, row) + std::size_t(width) * 4);
    return out;
}

// A region inside the window, 660 x 360 with blank rows of the page at its
// bottom now and then: every line lands once, one pitch below the last.
TEST_F(GrabTextScrollTest, ScrollingCaptureOfTextKeepsEveryLineOnce) {
    ScrollingWindow::Page text = text_lines_page();
    const auto page_tops = line_tops(text.page);
    ASSERT_EQ(page_tops.size(), 120u);
    for (std::size_t i = 1; i < page_tops.size(); ++i)
        ASSERT_EQ(page_tops[i] - page_tops[i - 1], kTextPitch) << "the page itself: " << pitches(page_tops);
    ASSERT_TRUE(start_kivo());
    ASSERT_TRUE(x11().wait_for_window("Kivo", kWindowTimeout)) << "no main window";
    // What a perfect stitch holds: the region's columns of the page, from the
    // region's top in the first view to its bottom in the last.
    const std::uint32_t last_view = text.page.height - text.height;
    const RgbaImage want = crop(text.page, 20, 40, 660, last_view + 400 - 40);
    ScrollingWindow page(display(), 50, 50, std::move(text));
    const RgbaImage first = page.first_view();
    ASSERT_TRUE(wait_until([&] {
        return x11().grab(50, 50, first.width, first.height).pixels == first.pixels;
    })) << "the page is not on screen";

    ASSERT_TRUE(open_overlay("s")) << "the scrolling capture shortcut showed no overlay";
    drag(70, 90, 730, 450);
    auto picture = wait_for_capture(1, 120s);
    ASSERT_TRUE(picture) << "no capture";
    EXPECT_EQ(stop_kivo(), 0);
    save_png(*picture, artifacts_dir() / "stitched.png");
    save_png(want, artifacts_dir() / "wanted.png");

    const std::string records = scroll_records(kivo_stderr());
    // A line cut by the region's top edge starts on row 0, off the pitch.
    auto tops = line_tops(*picture);
    if (!tops.empty() && tops.front() == 0) tops.erase(tops.begin());
    bool even = tops.size() >= 10;
    for (std::size_t i = 1; i < tops.size(); ++i) even = even && tops[i] - tops[i - 1] == kTextPitch;
    // A page slow to follow the wheel may end the capture early, but every
    // grab shows a whole frame, so the lines kept are evenly spaced even then.
    EXPECT_TRUE(even) << "line pitches: " << pitches(tops) << "\n" << records;
    if (!(*picture == want) && page.slowest_answer() > 150ms)
        GTEST_SKIP() << "the page answered a wheel after " << page.slowest_answer().count()
                     << " ms, past the capture's wait for it to settle: this machine was too busy\n"
                     << records;
    ASSERT_EQ(picture->height, want.height) << records;
    const auto wrong = wrong_rows(*picture, want);
    EXPECT_TRUE(wrong.empty()) << wrong.size() << " rows differ, the first " << wrong.front() << "\n" << records;
}

}  // namespace
}  // namespace kivo::e2e
