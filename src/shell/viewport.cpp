/*
 * Compares two sets of window options and lists the commands that turn the first into the second,
 * so unchanged options cost the window system nothing. The commands come in the fixed order of the
 * checks below.
 */
#include "shell/viewport.hpp"

namespace kivo::shell {

namespace {

bool same(const std::optional<ImVec2>& a, const std::optional<ImVec2>& b) {
    // Two absent values are equal, and an absent one differs from any present one.
    if (a.has_value() != b.has_value()) return false;
    return !a || (a->x == b->x && a->y == b->y);
}

}  // namespace

std::vector<ViewportCommand> option_changes(const ViewportOptions& before, const ViewportOptions& after) {
    std::vector<ViewportCommand> out;
    if (before.title != after.title) out.push_back(command::Title{after.title});
    // An inner size that is no longer given sends nothing: going from 800 × 600 to none leaves the
    // window as it is, while none to 800 × 600 sends a command. The position below follows the
    // same rule.
    if (after.inner_size && !same(before.inner_size, after.inner_size))
        out.push_back(command::InnerSize{*after.inner_size});
    // Dropping the minimum does need a command, so an absent one is sent as (0, 0).
    if (!same(before.min_inner_size, after.min_inner_size))
        out.push_back(command::MinInnerSize{after.min_inner_size.value_or(ImVec2(0, 0))});
    if (after.position && !same(before.position, after.position))
        out.push_back(command::OuterPosition{*after.position});
    if (before.decorations != after.decorations) out.push_back(command::Decorations{after.decorations});
    if (before.resizable != after.resizable) out.push_back(command::Resizable{after.resizable});
    if (before.always_on_top != after.always_on_top) out.push_back(command::AlwaysOnTop{after.always_on_top});
    if (before.click_through != after.click_through) out.push_back(command::ClickThrough{after.click_through});
    if (before.taskbar != after.taskbar) out.push_back(command::Taskbar{after.taskbar});
    if (before.visible != after.visible) out.push_back(command::Visible{after.visible});
    if (before.grab_input != after.grab_input) out.push_back(command::GrabInput{after.grab_input});
    if (before.grab_keyboard != after.grab_keyboard) out.push_back(command::GrabKeyboard{after.grab_keyboard});
    if (before.redraw_interval != after.redraw_interval) out.push_back(command::RedrawInterval{after.redraw_interval});
    return out;
}

}  // namespace kivo::shell
