/*
 * Paints a running count into a plain X window and records when each picture was sent and when the
 * server had drawn it. The constructor draws count 0 itself, then hands the X connection to a
 * thread that polls the clock and redraws on change; the destructor joins that thread before it
 * touches the connection again. Callers on other threads share only the mutex-guarded list of
 * drawn counts and the atomics for stalling and stopping.
 */
#include "counter_window.hpp"

#include <X11/Xlib.h>
#include <X11/Xutil.h>

#include <algorithm>
#include <ranges>

namespace kivo::e2e {

CounterWindow::CounterWindow(const std::string& display, int x, int y) : start_(std::chrono::steady_clock::now()) {
    display_ = XOpenDisplay(display.c_str());
    const int screen = DefaultScreen(display_);
    window_ = XCreateSimpleWindow(display_, RootWindow(display_, screen), x, y, kCounterWidth, kCounterHeight, 0, 0, 0);
    XStoreName(display_, window_, "Counter");
    XMapRaised(display_, window_);
    gc_ = XCreateGC(display_, window_, 0, nullptr);
    pixels_.resize(std::size_t(kCounterWidth) * kCounterHeight);
    image_ = XCreateImage(display_, DefaultVisual(display_, screen), 24, ZPixmap, 0,
                          reinterpret_cast<char*>(pixels_.data()), kCounterWidth, kCounterHeight, 32, 0);
    // The picture is the window's background, so that the server itself
    // repaints it where the window is uncovered (the overlay going, say):
    // a drawing thread that a busy machine starves would leave it black.
    pixmap_ = XCreatePixmap(display_, window_, kCounterWidth, kCounterHeight, 24);
    draw(0);
    thread_ = std::thread([this] { run(); });
}

CounterWindow::~CounterWindow() {
    done_ = true;
    thread_.join();
    // The pixels belong to the vector, and XDestroyImage would otherwise free them as well.
    image_->data = nullptr;
    XDestroyImage(image_);
    XFreeGC(display_, gc_);
    XFreePixmap(display_, pixmap_);
    XCloseDisplay(display_);
}

int CounterWindow::now() const {
    // Truncates to whole steps: 0.25 s after the start gives 7.
    return int(std::chrono::duration<double>(std::chrono::steady_clock::now() - start_).count() * 30);
}

std::optional<ShownSpan> CounterWindow::shown(int n) const {
    const std::lock_guard lock(drawn_mutex_);
    const auto it = std::ranges::find(drawn_, n, &Drawn::count);
    if (it == drawn_.end()) return std::nullopt;
    // Counts the thread skipped have no entry: after 7 then 10, asking for 8 gives none, and 7
    // lasts until 10 was synced.
    const auto next = it + 1;
    return ShownSpan{it->sent, next == drawn_.end() ? std::chrono::steady_clock::time_point::max() : next->synced};
}

void CounterWindow::stall(int from, int steps) {
    stall_until_ = from + steps;
    stall_from_ = from;
}

void CounterWindow::draw(int n) {
    const auto sent = std::chrono::steady_clock::now();
    std::fill(pixels_.begin(), pixels_.end(), kGrey * 0x010101u);
    auto fill = [&](int x0, int y0, int w, int h, std::uint32_t rgb) {
        for (int y = y0; y < y0 + h; ++y)
            for (int x = x0; x < x0 + w; ++x) pixels_[std::size_t(y) * kCounterWidth + std::size_t(x)] = rgb;
    };
    // The lowest bit is leftmost: 5 whitens the cells at x = 8 and x = 40.
    for (int b = 0; b < kBits; ++b) fill(8 + b * kCell, kBandY, kCell, kCell, (n >> b & 1) ? 0xFFFFFFu : 0u);
    fill(square_left(n), kSquareY, kSquare, kSquare, 0xE01010u);
    XPutImage(display_, pixmap_, gc_, image_, 0, 0, 0, 0, kCounterWidth, kCounterHeight);
    // Set again for each picture, since the server may have copied the pixmap earlier; the clear
    // then paints it, as a new background alone changes nothing visible.
    XSetWindowBackgroundPixmap(display_, window_, pixmap_);
    XClearWindow(display_, window_);
    // The reply comes once the server has drawn the picture: it is on the screen from then on.
    XSync(display_, False);
    const auto synced = std::chrono::steady_clock::now();
    const std::lock_guard lock(drawn_mutex_);
    if (drawn_.empty() || drawn_.back().count != n) drawn_.push_back({n, sent, synced});
}

void CounterWindow::run() {
    int shown = 0;
    while (!done_) {
        const int n = now();
        // The end is exclusive: stall(30, 15) holds back counts 30 to 44, and 45 may be drawn.
        if (n >= stall_from_ && n < stall_until_) {
            std::this_thread::sleep_for(std::chrono::milliseconds(2));
            continue;
        }
        if (n != shown) draw(n);
        shown = n;
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
}

}  // namespace kivo::e2e
