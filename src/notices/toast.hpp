#pragma once
// The transient notice at the bottom of the main window. Its life, opacity,
// rise and style are functions of its age alone, so they are tested without
// a frame; ui_toast draws it.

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

// Draws the notice over the main window's panels and asks for the next
// repaint that the fade needs.
// `lift`: points to rest higher, over a status bar that stands above the library strip.
void ui_toast(shell::Gui& gui, const Toast& toast, float age, float lift = 0);

}  // namespace kivo::app
