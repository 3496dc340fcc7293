#pragma once
// The scrolling capture's worker: wheel the page under the region, wait for
// it to settle, find how far it moved, keep the rows that came into view,
// and stack them into one tall picture.

#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <variant>

#include "core/channel.hpp"
#include "core/error.hpp"
#include "core/image.hpp"
#include "core/waker.hpp"

namespace kivo::scroll {

struct Progress {
    std::string text;  // "Scrolling… step {}, {} px"
};
struct Done {
    Result<RgbaImage> result;  // the stitched picture, or the error that ended the job
};
using ScrollMessage = std::variant<Progress, Done>;

struct ScrollJob {
    Sender<ScrollMessage> sender;
    Waker wake;
    std::int32_t origin_x = 0, origin_y = 0;  // the monitor's logical origin
    std::uint32_t x = 0, y = 0, width = 0, height = 0;  // logical points from the monitor's corner
};

// A rectangle of physical pixels relative to a monitor's top-left corner.
struct PixelRect {
    std::uint32_t x = 0, y = 0, width = 0, height = 0;
    bool operator==(const PixelRect&) const = default;
};

struct ScrollMonitor {
    std::optional<float> scale;  // none when it cannot be read
    std::function<Result<RgbaImage>(const PixelRect&)> grab;
};

// Synthetic input on a connection of the worker's own.
class InputControl {
public:
    virtual ~InputControl() = default;
    // Absolute physical desktop pixels.
    virtual Result<void> move_pointer(std::int32_t x, std::int32_t y) = 0;
    // One vertical wheel event; -120 a notch toward the user (page down).
    virtual Result<void> wheel(std::int32_t delta) = 0;
};

// What the worker needs of the desktop; tests give a fake page.
class ScrollDesktop {
public:
    virtual ~ScrollDesktop() = default;
    // The monitor whose logical origin is exactly (x, y).
    virtual std::optional<ScrollMonitor> monitor_at_origin(std::int32_t x, std::int32_t y) = 0;
    virtual Result<std::unique_ptr<InputControl>> open_input() = 0;
    virtual void sleep(std::chrono::milliseconds duration) = 0;
};

// The worker's body: sends progress lines and exactly one Done, then wakes the UI.
void scroll_capture_thread(ScrollJob job, ScrollDesktop& desktop);

// The error shown when synthetic input cannot be opened (its cause follows).
inline constexpr const char* kInputUnavailable = "input control unavailable — the X server has no XTest extension";

}  // namespace kivo::scroll
