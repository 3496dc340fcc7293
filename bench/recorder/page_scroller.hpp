#pragma once
// The recorder benchmarks' moving picture: a process of its own that shows
// the text page scrolling by 4 pixels every thirtieth of a second over the
// whole screen, in a window beneath every other: the windows of the program
// recorded stand over it, as over a desktop's.

#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <unistd.h>

#include <chrono>
#include <cstdint>
#include <string>
#include <thread>
#include <vector>

#include "scrolling_page.hpp"

namespace kivo::recorder {

// Forks the scroller on `display` (none: $DISPLAY); its process id. The
// caller forks while it runs no thread of its own and ends the process.
inline pid_t start_scroller(const std::string& display = {}) {
    constexpr std::uint32_t kFps = 30, kScroll = 4, kPageRows = 3000;
    const pid_t pid = ::fork();
    if (pid != 0) return pid;
    Display* x = XOpenDisplay(display.empty() ? nullptr : display.c_str());
    if (!x) ::_exit(1);
    const int screen = DefaultScreen(x);
    const auto width = std::uint32_t(DisplayWidth(x, screen)), height = std::uint32_t(DisplayHeight(x, screen));
    const RgbaImage page = scrolling_text_page(width, height + kPageRows);
    std::vector<std::uint32_t> bgrx(page.pixels.size() / 4);
    for (std::size_t i = 0; i < bgrx.size(); ++i) {
        const std::uint8_t* p = &page.pixels[i * 4];
        bgrx[i] = std::uint32_t(p[0]) << 16 | std::uint32_t(p[1]) << 8 | p[2];
    }
    XSetWindowAttributes attributes{};
    attributes.override_redirect = True;
    const ::Window window = XCreateWindow(x, RootWindow(x, screen), 0, 0, width, height, 0, 24, InputOutput,
                                          CopyFromParent, CWOverrideRedirect, &attributes);
    XMapWindow(x, window);
    XLowerWindow(x, window);
    GC gc = XCreateGC(x, window, 0, nullptr);
    XImage* image = XCreateImage(x, DefaultVisual(x, screen), 24, ZPixmap, 0, reinterpret_cast<char*>(bgrx.data()),
                                 width, height + kPageRows, 32, 0);
    const auto start = std::chrono::steady_clock::now();
    for (std::uint64_t frame = 0;; ++frame) {
        const int top = int(frame * kScroll % kPageRows);
        XPutImage(x, window, gc, image, 0, top, 0, 0, width, height);
        XSync(x, False);
        std::this_thread::sleep_until(start + (frame + 1) * std::chrono::nanoseconds(1'000'000'000 / kFps));
    }
}

}  // namespace kivo::recorder
