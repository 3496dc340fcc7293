// This folder holds the notice: its life, alpha and offset as functions of time, and its card drawn.

#include "toast.hpp"

#include <algorithm>
#include <chrono>
#include <string>

namespace kivo::app {

float toast_age(const Toast& toast, Clock::Instant now) {
    if (now <= toast.shown_at) return 0.0f;
    return std::chrono::duration<float>(now - toast.shown_at).count();
}

float toast_alpha(float age) {
    return std::min({age / kToastFadeIn, 1.0f, (kToastLife - age) / kToastFadeOut});
}

float toast_offset_y(float alpha) {
    return -kToastBottomGap + kToastRise * (1.0f - std::clamp(alpha, 0.0f, 1.0f));
}

}  // namespace kivo::app
