// This folder holds the notice: its life, alpha and offset as functions of time, and its card drawn.

#include "toast.hpp"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <string>
#include <vector>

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

namespace {

struct Stretch {
    float left, right;
    float width() const { return right - left; }
    float middle() const { return (left + right) / 2; }
};

// The stretches of the row inside the window's margins that no window over
// it reaches into, with a margin kept from each.
std::vector<Stretch> free_stretches(float top, float bottom, const ScreenBox& window, std::span<const ScreenBox> over) {
    std::vector<Stretch> free{{window.left + kToastMargin, window.right - kToastMargin}};
    for (const ScreenBox& w : over) {
        if (w.bottom <= top || w.top >= bottom) continue;  // above or below the row
        const float taken_left = w.left - kToastMargin, taken_right = w.right + kToastMargin;
        std::vector<Stretch> left_over;
        for (const Stretch& s : free) {
            if (taken_right <= s.left || taken_left >= s.right) {
                left_over.push_back(s);
                continue;
            }
            if (taken_left > s.left) left_over.push_back({s.left, taken_left});
            if (taken_right < s.right) left_over.push_back({taken_right, s.right});
        }
        free = std::move(left_over);
    }
    return free;
}

}  // namespace

ToastSpot toast_spot(float width, float top, float bottom, const ScreenBox& window, std::span<const ScreenBox> over) {
    const float middle = (window.left + window.right) / 2;
    const auto centred_in = [&](float centre, float w) { return ToastSpot{std::floor(centre - w / 2), w}; };
    const std::vector<Stretch> free = free_stretches(top, bottom, window, over);
    const ToastSpot centred = centred_in(middle, width);
    const auto holds = [&](const Stretch& s, const ToastSpot& spot) {
        return spot.left >= s.left && spot.left + spot.width <= s.right;
    };
    // Nothing in the way where it stands centred.
    if (std::ranges::any_of(free, [&](const Stretch& s) { return holds(s, centred); })) return centred;
    // Beside: the stretch nearest the middle that holds the card whole (the
    // right-hand one of two as near).
    const Stretch* nearest = nullptr;
    for (const Stretch& s : free) {
        if (s.width() < width) continue;
        if (!nearest || std::abs(s.middle() - middle) <= std::abs(nearest->middle() - middle)) nearest = &s;
    }
    if (nearest) return centred_in(nearest->middle(), width);
    // No stretch holds it: the widest one (the right-hand one of two as
    // wide), the text wrapped to it.
    const Stretch* widest = nullptr;
    for (const Stretch& s : free)
        if (s.width() > 0 && (!widest || s.width() >= widest->width())) widest = &s;
    if (!widest) return centred;
    return {std::floor(widest->left), widest->width()};
}

}  // namespace kivo::app
