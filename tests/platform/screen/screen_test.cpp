#include <gtest/gtest.h>

#include <sys/shm.h>
#include <unistd.h>

#include <algorithm>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <optional>
#include <sstream>
#include <string>

#include "platform/screen.hpp"
#include "platform/screen_grab.hpp"
#include "platform/shared_segments.hpp"
#include "test_support/private_display.hpp"

// Last: Xlib's macros (None, Bool, Status) would break the headers above.
#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/extensions/XShm.h>
#include <X11/extensions/Xrandr.h>

namespace kivo::platform {
namespace {

// The test's own connection to the private 640 x 480 server.
class ScreenTest : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        if (test_support::start_private_display()) display = XOpenDisplay(nullptr);
    }
    void SetUp() override {
        ASSERT_NE(display, nullptr) << "no X server";
    }
    static Window root() { return DefaultRootWindow(display); }
    static inline Display* display = nullptr;
};

TEST(ScreenScale, FromTheResourceDatabase) {
    const struct {
        const char* resources;
        float scale;
    } cases[] = {
        {"", 1.0f},
        {"Xft.antialias:\t1\nXft.dpi:\t144\nXft.hinting:\t1\n", 1.5f},
        {"Xft.dpi: 192", 2.0f},
        {"Xft.dpi:\t120\n", 1.25f},
        {"Xft.dpi:\t72\n", 1.0f},  // below 96 counts as 96
        {"Xft.dpi:\tlarge\n", 1.0f},
        {"Emacs.dpi:\t192\n", 1.0f},
    };
    for (const auto& c : cases) EXPECT_EQ(scale_from_resources(c.resources), c.scale) << c.resources;
}

// The reading that needs no Xlib follows the server's resource database as
// it is when asked.
TEST_F(ScreenTest, TheScaleFollowsXftDpiOnTheServer) {
    const Atom resource_manager = XInternAtom(display, "RESOURCE_MANAGER", False);
    for (const auto& [resources, scale] : {std::pair("Xft.dpi:\t144\n", 1.5f), std::pair("Xft.dpi:\t96\n", 1.0f)}) {
        XChangeProperty(display, root(), resource_manager, XA_STRING, 8, PropModeReplace,
                        reinterpret_cast<const unsigned char*>(resources), int(std::strlen(resources)));
        XSync(display, False);
        EXPECT_EQ(read_screen_scale(), scale) << resources;
    }
    XDeleteProperty(display, root(), resource_manager);
    XSync(display, False);
    EXPECT_EQ(read_screen_scale(), 1.0f) << "no database";
}

// Paints a pattern into the root window: red = x, green = y, blue = `blue`.
void paint_root(Display* display, int blue = 99) {
    const int width = 640, height = 480;
    std::vector<std::uint32_t> pixels(std::size_t(width) * height);
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x) pixels[std::size_t(y) * width + x] = ((x & 0xff) << 16) | ((y & 0xff) << 8) | blue;
    Visual* visual = DefaultVisual(display, DefaultScreen(display));
    XImage* image = XCreateImage(display, visual, 24, ZPixmap, 0, reinterpret_cast<char*>(pixels.data()), width,
                                 height, 32, 0);
    GC gc = XCreateGC(display, DefaultRootWindow(display), 0, nullptr);
    XPutImage(display, DefaultRootWindow(display), gc, image, 0, 0, 0, 0, width, height);
    XFreeGC(display, gc);
    image->data = nullptr;
    XDestroyImage(image);
    XSync(display, False);
}

// The conversion one pixel at a time, byte by byte, as the reference.
std::vector<std::uint32_t> bgrx_reference(const std::vector<std::uint32_t>& bgrx) {
    std::vector<std::uint32_t> rgba(bgrx.size());
    for (std::size_t i = 0; i < bgrx.size(); ++i) {
        std::uint8_t in[4], out[4];
        std::memcpy(in, &bgrx[i], 4);
        out[0] = in[2], out[1] = in[1], out[2] = in[0], out[3] = 255;
        std::memcpy(&rgba[i], out, 4);
    }
    return rgba;
}

// Every length around the vector widths, and rows that start off alignment:
// the tail and the head of the fast loop get the same bytes as the middle.
TEST(BgrxToRgba, EqualsThePerPixelReference) {
    std::vector<std::uint32_t> source(300);
    std::uint32_t seed = 12345;
    for (auto& p : source) p = seed = seed * 1664525u + 1013904223u;  // X byte too: it must not leak
    for (std::size_t count : {0, 1, 2, 3, 4, 5, 7, 8, 9, 15, 16, 17, 31, 33, 63, 65, 127, 255, 257, 299}) {
        for (std::size_t offset : {0, 1, 3}) {
            if (offset + count > source.size()) continue;
            const std::vector<std::uint32_t> in(source.begin() + std::ptrdiff_t(offset),
                                                source.begin() + std::ptrdiff_t(offset + count));
            std::vector<std::uint32_t> out(count + 2, 0xdeadbeef);
            bgrx_to_rgba(in.data(), out.data() + 1, count);
            EXPECT_EQ(std::vector(out.begin() + 1, out.end() - 1), bgrx_reference(in)) << count << " at " << offset;
            EXPECT_EQ(out.front(), 0xdeadbeef) << "wrote before the row, " << count;
            EXPECT_EQ(out.back(), 0xdeadbeef) << "wrote past the row, " << count;
        }
    }
}

// Every pixel of every grab, for odd widths, one-pixel columns and rows and
// the whole screen: red = x, green = y, blue = 99, opaque.
TEST_F(ScreenTest, GrabsArePixelExactWithEitherMethod) {
    paint_root(display);
    const struct {
        std::int32_t x, y;
        std::uint32_t width, height;
    } areas[] = {{300, 200, 100, 50}, {7, 3, 33, 17}, {0, 0, 1, 480}, {5, 9, 640 - 5, 1}, {0, 0, 640, 480},
                 {639, 479, 1, 1}};
    for (GrabMethod method : {GrabMethod::Shm, GrabMethod::GetImage, GrabMethod::Auto}) {
        for (const auto& a : areas) {
            RgbaImage out;
            ASSERT_TRUE(grab_screen(a.x, a.y, a.width, a.height, out, method)) << int(method);
            ASSERT_EQ(out.width, a.width);
            ASSERT_EQ(out.height, a.height);
            ASSERT_EQ(out.pixels.size(), std::size_t(a.width) * a.height * 4);
            std::size_t wrong = 0;
            for (std::uint32_t y = 0; y < a.height; ++y)
                for (std::uint32_t x = 0; x < a.width; ++x) {
                    const std::uint8_t* p = out.at(x, y);
                    const std::uint8_t want[4] = {std::uint8_t(a.x + x), std::uint8_t(a.y + y), 99, 255};
                    wrong += std::memcmp(p, want, 4) != 0;
                }
            EXPECT_EQ(wrong, 0u) << int(method) << ": " << a.width << " x " << a.height << " at " << a.x << ", "
                                 << a.y;
        }
    }
    // The frame as the server sent it: blue, green, red in memory.
    for (GrabMethod method : {GrabMethod::Shm, GrabMethod::GetImage, GrabMethod::Auto}) {
        for (const auto& a : areas) {
            auto frame = grab_frame(a.x, a.y, a.width, a.height, method);
            ASSERT_TRUE(frame) << int(method);
            ASSERT_EQ(frame->width, a.width);
            ASSERT_EQ(frame->height, a.height);
            ASSERT_GE(frame->stride, std::size_t(a.width) * 4);
            std::size_t wrong = 0;
            for (std::uint32_t y = 0; y < a.height; ++y)
                for (std::uint32_t x = 0; x < a.width; ++x) {
                    const std::uint8_t* p = frame->row(y) + std::size_t(x) * 4;
                    const std::uint8_t want[3] = {99, std::uint8_t(a.y + y), std::uint8_t(a.x + x)};
                    wrong += std::memcmp(p, want, 3) != 0;
                }
            EXPECT_EQ(wrong, 0u) << "frame, " << int(method) << ": " << a.width << " x " << a.height << " at "
                                 << a.x << ", " << a.y;
        }
    }
    // The buffer is reused: a smaller grab does not give memory back.
    RgbaImage out;
    ASSERT_TRUE(grab_screen(0, 0, 640, 480, out));
    const std::uint8_t* before = out.pixels.data();
    ASSERT_TRUE(grab_screen(0, 0, 320, 240, out));
    EXPECT_EQ(out.pixels.data(), before);
    EXPECT_FALSE(grab_screen(0, 0, 0, 10, out));
    EXPECT_FALSE(grab_screen(600, 0, 100, 10, out));  // past the screen's edge
}

// A frozen frame is the grab's own memory: it keeps its pixels while the
// screen changes and later grabs run, and once dropped its memory takes the
// next grab (no fresh buffer, no copy).
TEST_F(ScreenTest, AFrameKeepsItsPixelsAndItsMemoryServesTheNextGrab) {
    auto blue_at = [](const BgrxImage& frame, std::uint32_t x, std::uint32_t y) { return frame.row(y)[x * 4]; };
    paint_root(display, 10);
    auto first = grab_frame(0, 0, 640, 480, GrabMethod::Shm);
    ASSERT_TRUE(first);
    paint_root(display, 20);
    auto second = grab_frame(0, 0, 640, 480, GrabMethod::Shm);
    ASSERT_TRUE(second);
    RgbaImage converted;
    ASSERT_TRUE(grab_screen(0, 0, 320, 240, converted, GrabMethod::Shm));  // borrows a buffer and gives it back
    EXPECT_NE(first->bytes.get(), second->bytes.get());
    EXPECT_EQ(blue_at(*first, 639, 479), 10) << "a later grab wrote into a held frame";
    EXPECT_EQ(blue_at(*second, 639, 479), 20);
    EXPECT_EQ(converted.at(319, 239)[2], 20);

    const std::uint8_t* const kept = first->bytes.get();
    *first = {};
    paint_root(display, 30);
    auto third = grab_frame(0, 0, 640, 480, GrabMethod::Shm);
    ASSERT_TRUE(third);
    EXPECT_EQ(third->bytes.get(), kept) << "the dropped frame's memory was not reused";
    EXPECT_EQ(blue_at(*third, 0, 0), 30);
    EXPECT_EQ(blue_at(*second, 0, 0), 20);
    paint_root(display);
}

// The shared-memory segments this process has attached that hold a whole
// 640 x 480 grab (smaller ones come and go with other grabs).
std::size_t whole_screen_segments() {
    const auto segments = mapped_shared_segments();
    return std::size_t(std::count_if(segments.begin(), segments.end(),
                                     [](const SharedSegment& s) { return s.bytes >= 640u * 480u * 4u; }));
}

// A warm-up grab leaves its segment for the next grab, which makes none of
// its own and shows the screen as it is then; with a fitting segment kept
// already, the warm-up makes nothing.
TEST_F(ScreenTest, AWarmedGrabUsesTheSegmentTheWarmUpMade) {
    // Frames held, so that no kept segment fits the whole screen.
    std::vector<BgrxImage> held;
    for (int i = 0; i < 3; ++i) {
        auto frame = grab_frame(0, 0, 640, 480, GrabMethod::Shm);
        ASSERT_TRUE(frame);
        held.push_back(std::move(*frame));
    }
    const std::size_t before = whole_screen_segments();
    ASSERT_TRUE(warm_grab(0, 0, 640, 480));
    EXPECT_EQ(whole_screen_segments(), before + 1);

    paint_root(display, 40);
    auto warmed = grab_frame(0, 0, 640, 480, GrabMethod::Shm);
    ASSERT_TRUE(warmed);
    EXPECT_EQ(whole_screen_segments(), before + 1) << "the grab made a segment of its own";
    EXPECT_EQ(warmed->row(479)[639 * 4], 40) << "the grab shows the warm-up's pixels";

    const std::uint8_t* kept = warmed->bytes.get();
    *warmed = {};
    ASSERT_TRUE(warm_grab(0, 0, 640, 480));
    auto again = grab_frame(0, 0, 640, 480, GrabMethod::Shm);
    ASSERT_TRUE(again);
    EXPECT_EQ(again->bytes.get(), kept) << "a warm-up with a segment kept made another";
    EXPECT_EQ(whole_screen_segments(), before + 1);
    paint_root(display);
}

// The X server this test process started (its child), or 0.
pid_t our_server() {
    for (const auto& entry : std::filesystem::directory_iterator("/proc")) {
        std::ifstream stat(entry.path() / "stat");
        std::string line;
        if (!std::getline(stat, line) || line.find("(Xvfb)") == std::string::npos) continue;
        std::istringstream after(line.substr(line.rfind(')') + 2));
        char state = 0;
        pid_t parent = 0;
        if (after >> state >> parent && parent == ::getpid()) return pid_t(std::stoi(entry.path().filename()));
    }
    return 0;
}

// How much of segment `id` the server's own mapping holds in memory, in kB:
// the pages it has touched. Nothing when it has not mapped the segment.
std::optional<std::size_t> server_resident_kb(pid_t server, int id) {
    std::ifstream smaps("/proc/" + std::to_string(server) + "/smaps");
    bool inside = false;
    for (std::string line; std::getline(smaps, line);) {
        if (line.find("/SYSV") != std::string::npos) {
            std::istringstream fields(line);
            std::string range, perms, offset, device;
            long long inode = 0;
            fields >> range >> perms >> offset >> device >> inode;
            inside = inode == id;
        } else if (inside && line.starts_with("Rss:")) {
            return std::size_t(std::stoull(line.substr(4)));
        }
    }
    return std::nullopt;
}

// A segment made by someone else in this process (as a software OpenGL
// driver makes its window's back buffer), which the server has attached but
// never read: the read-through leaves every page of the server's mapping in
// place, and the segment's bytes as they were.
TEST_F(ScreenTest, TheServerReadsANewSegmentThrough) {
    const pid_t server = our_server();
    ASSERT_NE(server, 0) << "the test's X server was not found";
    const auto before = mapped_shared_segments();
    constexpr std::size_t kBytes = 640 * 480 * 4;
    XShmSegmentInfo info{};
    info.shmid = shmget(IPC_PRIVATE, kBytes, IPC_CREAT | 0600);
    ASSERT_GE(info.shmid, 0);
    info.shmaddr = static_cast<char*>(shmat(info.shmid, nullptr, 0));
    shmctl(info.shmid, IPC_RMID, nullptr);
    ASSERT_NE(info.shmaddr, reinterpret_cast<char*>(-1));
    std::memset(info.shmaddr, 0x5a, kBytes);
    info.readOnly = False;
    ASSERT_TRUE(XShmAttach(display, &info));
    XSync(display, False);
    // A small segment is no window's back buffer.
    const int small_id = shmget(IPC_PRIVATE, 4096, IPC_CREAT | 0600);
    void* small = shmat(small_id, nullptr, 0);
    shmctl(small_id, IPC_RMID, nullptr);

    const auto fresh = new_shared_segments(before, mapped_shared_segments(), kBytes);
    ASSERT_EQ(fresh.size(), 1u);
    EXPECT_EQ(fresh[0].id, info.shmid);
    EXPECT_EQ(fresh[0].address, info.shmaddr);
    EXPECT_GE(fresh[0].bytes, kBytes);
    EXPECT_EQ(server_resident_kb(server, info.shmid), 0u) << "the server read the segment already";

    have_server_read(fresh);
    EXPECT_EQ(server_resident_kb(server, info.shmid), fresh[0].bytes / 1024);
    EXPECT_TRUE(std::all_of(info.shmaddr, info.shmaddr + kBytes, [](char c) { return c == 0x5a; }));

    XShmDetach(display, &info);
    XSync(display, False);
    shmdt(info.shmaddr);
    shmdt(small);
}

// A segment gone before the server reads it is passed over; the server
// still answers afterwards.
TEST_F(ScreenTest, AGoneSegmentIsPassedOver) {
    const int id = shmget(IPC_PRIVATE, 640 * 480 * 4, IPC_CREAT | 0600);
    ASSERT_GE(id, 0);
    shmctl(id, IPC_RMID, nullptr);
    const SharedSegment gone{id, 640 * 480 * 4, nullptr};
    have_server_read(std::span(&gone, 1));
    auto frame = grab_frame(0, 0, 64, 64);
    EXPECT_TRUE(frame) << frame.error().full();
}

TEST_F(ScreenTest, MonitorsFollowRandR) {
    auto monitors = screen_monitors();
    ASSERT_TRUE(monitors);
    ASSERT_EQ(monitors->size(), 1u);
    EXPECT_EQ((*monitors)[0].width, 640u);
    EXPECT_EQ((*monitors)[0].height, 480u);

    // Split the screen in two, as a test of two monitors does.
    XRRMonitorInfo* left = XRRAllocateMonitor(display, 0);
    left->name = XInternAtom(display, "LEFT", False);
    left->x = 0, left->y = 0, left->width = 320, left->height = 480, left->mwidth = 100, left->mheight = 150;
    left->primary = True;
    XRRMonitorInfo* right = XRRAllocateMonitor(display, 0);
    right->name = XInternAtom(display, "RIGHT", False);
    right->x = 320, right->y = 0, right->width = 320, right->height = 480, right->mwidth = 100, right->mheight = 150;
    XRRSetMonitor(display, root(), left);
    XRRSetMonitor(display, root(), right);
    XSync(display, False);
    monitors = screen_monitors();
    XRRDeleteMonitor(display, root(), left->name);
    XRRDeleteMonitor(display, root(), right->name);
    XSync(display, False);
    XRRFreeMonitors(left);
    XRRFreeMonitors(right);
    ASSERT_TRUE(monitors);
    std::vector<std::string> names;
    for (const auto& m : *monitors)
        if (m.width == 320) names.push_back(m.name + (m.primary ? "*" : ""));
    std::sort(names.begin(), names.end());
    EXPECT_EQ(names, (std::vector<std::string>{"LEFT*", "RIGHT"}));
}

TEST_F(ScreenTest, TopWindowsAndThePointer) {
    Window window = XCreateSimpleWindow(display, root(), 50, 60, 200, 100, 0, 0, 0);
    XClassHint hint{const_cast<char*>("editor"), const_cast<char*>("Editor")};
    XSetClassHint(display, window, &hint);
    const std::string title = "notes \u2014 draft";
    XChangeProperty(display, window, XInternAtom(display, "_NET_WM_NAME", False),
                    XInternAtom(display, "UTF8_STRING", False), 8, PropModeReplace,
                    reinterpret_cast<const unsigned char*>(title.data()), int(title.size()));
    const long extents[4] = {2, 3, 20, 4};  // left, right, top, bottom
    XChangeProperty(display, window, XInternAtom(display, "_NET_FRAME_EXTENTS", False), XA_CARDINAL, 32,
                    PropModeReplace, reinterpret_cast<const unsigned char*>(extents), 4);
    XMapRaised(display, window);
    XWarpPointer(display, None, root(), 0, 0, 0, 0, 123, 45);
    XSync(display, False);

    auto windows = top_windows();
    XDestroyWindow(display, window);
    XSync(display, False);
    ASSERT_FALSE(windows.empty());
    const TopWindow& top = windows.front();  // the topmost
    EXPECT_EQ(top.app_name, "Editor");
    EXPECT_EQ(top.title, title);
    EXPECT_EQ(top.x, 48);
    EXPECT_EQ(top.y, 40);
    EXPECT_EQ(top.width, 205u);
    EXPECT_EQ(top.height, 124u);
    EXPECT_FALSE(top.own);
    EXPECT_EQ(pointer_position(), (std::pair{123, 45}));
}

}  // namespace
}  // namespace kivo::platform
