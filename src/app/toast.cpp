#include "app/toast.hpp"

#include <algorithm>
#include <array>
#include <chrono>

namespace kivo::app {

namespace {

// The words that mark a failure, wherever they stand in the text.
constexpr std::array<std::string_view, 9> kFailureWords = {
    "fail", "Failed", "Cannot", "stopped early", "Couldn't", "Could not", "unavailable", "too large", "damaged",
};

}  // namespace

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

bool toast_is_error(std::string_view text) {
    return std::ranges::any_of(kFailureWords,
                               [text](std::string_view word) { return text.find(word) != std::string_view::npos; });
}

}  // namespace kivo::app
