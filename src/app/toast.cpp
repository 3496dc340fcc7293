#include "app/toast.hpp"

#include <algorithm>
#include <array>
#include <cctype>
#include <chrono>
#include <string>

namespace kivo::app {

namespace {

// The words that mark a failure, or something asked for and not done,
// wherever they stand in the text.
// Written in lower case: the text is compared in lower case.
constexpr std::array<std::string_view, 11> kFailureWords = {
    "fail",    "cannot",   "stopped early", "couldn't", "could not",          "unavailable",
    "too large", "damaged", "isn't",        "can't",    "needs at least one",
};
// A text that opens with "No " reports that nothing was there to act on
// ("No image on the clipboard", "No text found").
constexpr std::string_view kNothingPrefix = "No ";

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

NoticeKind worded_notice_kind(std::string_view text) {
    if (text.starts_with(kNothingPrefix)) return NoticeKind::Failure;
    std::string lower(text);
    std::ranges::transform(lower, lower.begin(), [](unsigned char c) { return char(std::tolower(c)); });
    const bool failed = std::ranges::any_of(
        kFailureWords, [&lower](std::string_view word) { return lower.find(word) != std::string::npos; });
    return failed ? NoticeKind::Failure : NoticeKind::Done;
}

}  // namespace kivo::app
