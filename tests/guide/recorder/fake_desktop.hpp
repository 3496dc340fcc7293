/*
 * Stands in for the screen, the window under the pointer and the window that gets the keys, so
 * that a test decides what the recorder finds there. The recorder asks for the monitor at its
 * origin and then takes pictures through the function handed over with it; each picture is noted
 * with its rectangle and the fake clock's time. Setters, queries and grabs share one mutex, so a
 * test may change the desktop while a recorder runs on another thread. The free functions build
 * key events without a keymap.
 */
#pragma once
// A desktop for the recorder's tests: one monitor whose grabs are counted and
// stamped with the fake clock's time, and events made the way the hooks make them.

#include <chrono>
#include <cmath>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "core/clock.hpp"
#include "guide/input/input_event.hpp"
#include "guide/recorder/recorder_screen.hpp"

namespace kivo::guide::test {

class FakeDesktop final : public RecorderScreen {
public:
    FakeDesktop(std::shared_ptr<FakeClock> clock, capture::Point origin, std::uint32_t width, std::uint32_t height,
                float scale = 1.0f)
        : clock_(std::move(clock)), origin_(origin), width_(width), height_(height), scale_(scale) {}

    std::optional<RecorderMonitor> monitor_at_origin(capture::Point origin) override {
        if (origin != origin_) return std::nullopt;
        // The grab function holds a bare this, so the desktop must outlive the monitors it hands
        // out.
        return RecorderMonitor{scale_, width_, height_, [this](PixelRect r) { return grab(r); }};
    }
    capture::Point to_logical_point(capture::Point p) override {
        // Halves round away from zero: at scale 2 the pixel 2401 is 1200.5 points and becomes
        // 1201.
        return {std::int32_t(std::lround(p.x / scale_)), std::int32_t(std::lround(p.y / scale_))};
    }

    // Every click lands on window 1 and the keys go to window 1 until a test
    // moves them.
    std::optional<std::uint64_t> window_at(capture::Point) override {
        std::lock_guard lock(mutex_);
        return under_;
    }
    std::optional<std::uint64_t> keyboard_window() override {
        std::lock_guard lock(mutex_);
        return focus_;
    }
    void set_window_under(std::optional<std::uint64_t> window) {
        std::lock_guard lock(mutex_);
        under_ = window;
    }
    void set_focus(std::optional<std::uint64_t> window) {
        std::lock_guard lock(mutex_);
        focus_ = window;
    }

    struct Grab {
        PixelRect rect;
        std::int64_t at_ms = 0;  // on the fake clock
    };
    std::vector<Grab> grabs() {
        std::lock_guard lock(mutex_);
        return grabs_;
    }
    void set_failing(bool failing) {
        std::lock_guard lock(mutex_);
        failing_ = failing;
    }

private:
    Result<RgbaImage> grab(PixelRect r) {
        std::lock_guard lock(mutex_);
        // A refused grab returns before it is noted, so grabs() holds successes only and the
        // colour does not move on.
        if (failing_) return fail("the server refused the grab");
        const auto at = std::chrono::duration_cast<std::chrono::milliseconds>(clock_->now().time_since_epoch());
        grabs_.push_back({r, at.count()});
        // Each picture differs from the one before, so each encodes to its own Shot.
        return RgbaImage::filled(r.w, r.h, 0xff000000u | std::uint32_t(grabs_.size() * 0x010203u));
    }

    std::shared_ptr<FakeClock> clock_;
    capture::Point origin_;
    std::uint32_t width_, height_;
    float scale_;
    std::mutex mutex_;
    std::vector<Grab> grabs_;
    bool failing_ = false;
    std::optional<std::uint64_t> under_ = 1;
    std::optional<std::uint64_t> focus_ = 1;
};

inline KeyInput typed(std::string text, std::string label) {
    return KeyInput{std::move(label), KeyKind::typed(std::move(text))};
}
// The label is the upper case of the text: 'a' types "a" under the label "A".
inline KeyInput typed(char c) { return typed(std::string(1, c), std::string(1, char(std::toupper(c)))); }
inline KeyInput named(KeyKindTag tag, std::string label, bool repeat = false) {
    KeyInput key{std::move(label), KeyKind::of(tag)};
    key.repeat = repeat;
    return key;
}
struct Mods {
    bool ctrl = false, alt = false, shift = false, win = false, repeat = false;
};
inline KeyInput combo(std::string label, Mods m, KeyKind kind = KeyKind::of(KeyKindTag::Other)) {
    // The flags go in by position and are all bool, so a changed field order in KeyInput would
    // still compile and mix up the modifiers.
    return KeyInput{std::move(label), std::move(kind), m.win, m.ctrl, m.alt, m.shift, m.repeat};
}

}  // namespace kivo::guide::test
