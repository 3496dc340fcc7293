#pragma once
// The transient notice at the bottom of the main window. Its life, opacity,
// rise and style are functions of its age alone, so they are tested without
// a frame; ui_toast draws it.

#include <span>
#include <string>

#include "core/clock.hpp"
#include "core/notice.hpp"

namespace kivo::shell {
class Gui;
}

namespace kivo::app {

struct Toast {
    std::string text;
    Clock::Instant shown_at{};
    NoticeKind kind = NoticeKind::Done;
    // Progress of work still under way: it stays at rest, unfaded, until the
    // next notice replaces it.
    bool held = false;
};

inline constexpr float kToastLife = 3.5f;       // seconds on screen
inline constexpr float kToastFadeIn = 0.15f;    // seconds
inline constexpr float kToastFadeOut = 0.3f;    // the last seconds of its life
inline constexpr float kToastRise = 10.0f;      // points it rises while fading in
inline constexpr float kToastBottomGap = 186.0f;  // points above the window's bottom edge

// Seconds since the notice was set; 0 when the clock reads earlier.
float toast_age(const Toast& toast, Clock::Instant now);

// Over once it is older than its life.
inline bool toast_expired(float age) { return age > kToastLife; }

// Opacity: fades in over 0.15 s and out over the last 0.3 s.
float toast_alpha(float age);

// Vertical offset from the bottom centre of the window, in points: it rises
// 10 points to its resting place while it fades in.
float toast_offset_y(float alpha);

// A rectangle on the screen, in points.
struct ScreenBox {
    float left = 0, top = 0, right = 0, bottom = 0;
};

inline constexpr float kToastMargin = 12.0f;  // points kept from the window's edges and from windows over it

// Where the card stands on its row: its left edge and its width, which the
// text wraps to when it is narrower than the card would be on one line.
struct ToastSpot {
    float left = 0;
    float width = 0;
    bool operator==(const ToastSpot&) const = default;
};

// The card, `width` wide on one line, rests on the row from `top` to
// `bottom` of `window`. It stands centred unless one of the windows `over`
// the main window reaches into that stretch of the row: a person at such a
// window wants its controls next, so the card stands beside them, centred in
// the free stretch nearest the middle that holds it whole, or else in the
// widest one, narrowed to it.
ToastSpot toast_spot(float width, float top, float bottom, const ScreenBox& window, std::span<const ScreenBox> over);

// Draws the notice over the main window's panels, beside the windows that
// stand over them, and asks for the next repaint that the fade needs.
// `lift`: points to rest higher, over what the open item keeps along the
// bottom above the library strip (its status bar, its controls).
void ui_toast(shell::Gui& gui, const Toast& toast, float age, float lift = 0);

}  // namespace kivo::app
