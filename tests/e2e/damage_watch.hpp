#pragma once
// What a window of another client puts on the screen, rectangle by
// rectangle, as the server's DAMAGE extension reports it, on a connection of
// its own.

#include <chrono>
#include <optional>
#include <string>
#include <vector>

#include "x11_client.hpp"

namespace kivo::e2e {

// In the window's own pixels; x1 and y1 past the end.
struct DamageRect {
    int x0 = 0, y0 = 0, x1 = 0, y1 = 0;
    long area() const { return long(x1 - x0) * long(y1 - y0); }
};

class DamageWatch {
public:
    DamageWatch(const std::string& display, unsigned long window);
    ~DamageWatch();
    DamageWatch(const DamageWatch&) = delete;
    DamageWatch& operator=(const DamageWatch&) = delete;

    bool watching() const { return damage_ != 0; }
    // The rectangles drawn since the last call, waiting up to `timeout` for
    // the first; empty when nothing was drawn by then.
    std::vector<DamageRect> next(std::chrono::milliseconds timeout);
    // Tells the window that its pixels were lost (an Expose of all of it),
    // as uncovering it does.
    void expose();

private:
    struct _XDisplay* display_ = nullptr;
    unsigned long window_ = 0;
    unsigned long damage_ = 0;
    int event_base_ = 0;
};

}  // namespace kivo::e2e
