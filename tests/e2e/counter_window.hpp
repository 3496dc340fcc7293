#pragma once
// A test window that counts: 30 steps a second since it opened, shown as a
// band of black and white cells and a square that moves with the count. It
// notes when each count's picture reached the server, so that a recording
// is judged by what the screen showed, not by what was due: on a busy
// machine the drawing thread itself falls behind.

#include <atomic>
#include <chrono>
#include <cstdint>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

typedef struct _XDisplay Display;
typedef struct _XGC* GC;
struct _XImage;

namespace kivo::e2e {

// The picture at count n: mid grey, 16 cells of kCell points from (8, kBandY)
// holding n in binary (white for 1), and a red square at (square_left(n), kSquareY).
inline constexpr int kCounterWidth = 400, kCounterHeight = 300;
inline constexpr int kBandY = 8, kCell = 16, kBits = 16, kSquareY = 60, kSquare = 24, kGrey = 128;
inline int square_left(int n) { return 8 + n * 4 % 280; }

// The moments between which a count may have been on the screen: from just
// before its picture was sent until the next count's picture had surely
// reached the server (time_point::max() while it is the last one drawn).
struct ShownSpan {
    std::chrono::steady_clock::time_point from, until;
};

class CounterWindow {
public:
    CounterWindow(const std::string& display, int x, int y);
    ~CounterWindow();
    CounterWindow(const CounterWindow&) = delete;
    CounterWindow& operator=(const CounterWindow&) = delete;
    // The count due now (the one the window shows, unless it lags).
    int now() const;
    // When count n was on the screen; none when it was never drawn.
    std::optional<ShownSpan> shown(int n) const;
    // Leaves the picture as it is from count `from` for `steps` steps, as a
    // drawing thread that a busy machine starves does.
    void stall(int from, int steps);

private:
    struct Drawn {
        int count;
        std::chrono::steady_clock::time_point sent, synced;
    };
    void draw(int n);
    void run();

    std::chrono::steady_clock::time_point start_;
    Display* display_ = nullptr;
    unsigned long window_ = 0;
    unsigned long pixmap_ = 0;  // the picture, as the window's background
    GC gc_{};
    std::vector<std::uint32_t> pixels_;
    _XImage* image_ = nullptr;
    std::atomic<bool> done_{false};
    std::atomic<int> stall_from_{-1}, stall_until_{-1};
    mutable std::mutex drawn_mutex_;
    std::vector<Drawn> drawn_;  // each count once
    std::thread thread_;
};

}  // namespace kivo::e2e
