#pragma once
// A test window that counts: 30 steps a second since it opened, shown as a
// band of black and white cells and a square that moves with the count.

#include <atomic>
#include <chrono>
#include <cstdint>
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

class CounterWindow {
public:
    CounterWindow(const std::string& display, int x, int y);
    ~CounterWindow();
    CounterWindow(const CounterWindow&) = delete;
    CounterWindow& operator=(const CounterWindow&) = delete;
    // The count the window shows now.
    int now() const;

private:
    void draw(int n);
    void run();

    std::chrono::steady_clock::time_point start_;
    Display* display_ = nullptr;
    unsigned long window_ = 0;
    GC gc_{};
    std::vector<std::uint32_t> pixels_;
    _XImage* image_ = nullptr;
    std::atomic<bool> done_{false};
    std::thread thread_;
};

}  // namespace kivo::e2e
