#pragma once
// A row of mutually exclusive choices bound to one variable.

#include <imgui.h>

#include <optional>
#include <span>
#include <type_traits>
#include <string>
#include <utility>
#include <vector>

namespace kivo::shell {
class Gui;
}

namespace kivo::border {

inline constexpr float kSegmentHeight = 32;
inline constexpr float kSegmentInset = 3;

// Segment widths: each label's width plus the slack left over, shared out and
// limited to 10..22 points a segment.
std::vector<float> segment_widths(std::span<const float> label_widths, float available);

// The control over labels; `selected` is the index of the current option (or
// none). Returns the index of an unselected segment clicked this frame.
std::optional<std::size_t> segmented_row(shell::Gui& gui, std::span<const std::string> labels,
                                         std::optional<std::size_t> selected);

// Binds the control to `value`; true when a click chose a different option.
template <typename T>
bool segmented_control(shell::Gui& gui, T& value,
                       std::span<const std::pair<std::type_identity_t<T>, std::string>> options) {
    std::vector<std::string> labels;
    std::optional<std::size_t> selected;
    for (std::size_t i = 0; i < options.size(); ++i) {
        labels.push_back(options[i].second);
        if (!selected && options[i].first == value) selected = i;
    }
    const auto clicked = segmented_row(gui, labels, selected);
    if (!clicked) return false;
    value = options[*clicked].first;
    return true;
}

template <typename T>
bool segmented_control(shell::Gui& gui, T& value, std::initializer_list<std::pair<T, std::string>> options) {
    return segmented_control(gui, value, std::span<const std::pair<T, std::string>>(options.begin(), options.size()));
}

}  // namespace kivo::border
