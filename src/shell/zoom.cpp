/*
 * Steps a zoom factor as a whole number of tenths and turns it back to a float, clamping both
 * ways. No zoom is kept here: the caller holds it, and applies the key that was read with a second
 * call.
 */
#include "shell/zoom.hpp"

#include <algorithm>
#include <cmath>

#include "shell/input.hpp"

namespace kivo::shell {

namespace {

// Steps are counted in whole tenths, so that ten steps in and ten out come
// back to exactly the zoom they started from.
constexpr int kMinTenths = 5, kMaxTenths = 30;

int tenths_of(float zoom) {
    if (!std::isfinite(zoom)) return 10;
    // 1.26 gives 12.6, rounds to 13 and reads back as 1.3.
    return std::clamp(int(std::lround(zoom * 10.0f)), kMinTenths, kMaxTenths);
}

float from_tenths(int tenths) { return float(std::clamp(tenths, kMinTenths, kMaxTenths)) / 10.0f; }

struct ZoomBinding {
    Key key;
    ZoomKey action;
};

constexpr ZoomBinding kZoomKeys[] = {
    {Key::Plus, ZoomKey::In},         {Key::Equals, ZoomKey::In}, {Key::KeypadPlus, ZoomKey::In},
    {Key::Minus, ZoomKey::Out},       {Key::KeypadMinus, ZoomKey::Out}, {Key::Num0, ZoomKey::Reset},
};

}  // namespace

float held_zoom(float zoom) { return from_tenths(tenths_of(zoom)); }

float zoom_after(float zoom, ZoomKey key) {
    const int tenths = tenths_of(zoom);
    switch (key) {
        // At 3.0 this asks for 31 tenths, which the clamp turns back into 30.
        case ZoomKey::In: return from_tenths(tenths + 1);
        case ZoomKey::Out: return from_tenths(tenths - 1);
        case ZoomKey::Reset: return 1.0f;
        case ZoomKey::None: break;
    }
    return from_tenths(tenths);
}

ZoomKey take_zoom_key() {
    const Modifiers held = modifiers();
    // Tested before a press is taken, so a plain "+" or "0" stays in the input.
    if (!held.ctrl || held.alt || held.super) return ZoomKey::None;
    for (const ZoomBinding& binding : kZoomKeys)
        if (take_key_press(binding.key, true)) return binding.action;
    return ZoomKey::None;
}

}  // namespace kivo::shell
