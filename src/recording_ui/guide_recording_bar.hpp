#pragma once
// The bar the main window becomes while a guide is recorded: a live light,
// the time, the step counter, and Discard and Stop.

#include <cstddef>
#include <cstdint>
#include <string>

#include "config/settings.hpp"
#include "core/clock.hpp"

namespace kivo::shell {
class Gui;
}

namespace kivo::app {

struct GuideBarView {
    Clock::Instant::duration elapsed{};
    std::size_t steps = 0;
    std::string stop_tooltip;
};

// What one frame of the bar asked for.
enum class GuideBarResult : std::uint8_t { Stop = 0, Discard = 1, None = 2 };

// "Click to add steps" before the first step, then "1 step", "2 steps".
std::string step_counter_text(std::size_t steps);

// The Stop button's hover text: "Stop and edit the guide   " and the Guide
// shortcut's display text, nothing after the blanks when it has none.
std::string guide_stop_tooltip(const config::Shortcuts& shortcuts);

// A dark panel over the whole window: the light, the time and the counter
// from the left, Discard and Stop at the right end.
GuideBarResult ui_guide_recording_bar(shell::Gui& gui, const GuideBarView& view);

}  // namespace kivo::app
