/*
 * Sets up one monitor's overlay from its grabbed picture and, once set_other_screens has handed
 * over the channel, lets take_other_shots turn each arriving shot into a further overlay through
 * overlay_for.
 */
#include "overlay/overlay_state.hpp"

#include <fmt/format.h>


namespace kivo::overlay {

OverlayState::OverlayState(capture::MonitorShot grabbed, CaptureKind capture_kind, bool animations_on)
    : shot(std::move(grabbed)), animations(animations_on), kind(capture_kind) {
    // Reads the member, as the parameter has already been moved from.
    const std::int32_t dx = shot.cursor_x - shot.x;
    const std::int32_t dy = shot.cursor_y - shot.y;
    // The far edges are excluded: on a 1920-point monitor 1919 is inside and 1920 is not.
    // Otherwise the pointer stays empty and use_cursor false.
    if (dx >= 0 && dy >= 0 && float(dx) < float(shot.width) && float(dy) < float(shot.height)) {
        pointer = Vec2{float(dx), float(dy)};
        use_cursor = true;
    }
}

OverlayState::~OverlayState() = default;

OverlayState OverlayState::set_other_screens(std::vector<capture::MonitorInfo> list,
                                             Receiver<capture::MonitorShot> receiver) && {
    screens = std::move(list);
    other_shots = std::move(receiver);
    return std::move(*this);
}

OverlayState OverlayState::overlay_for(capture::MonitorShot other) const {
    // The new overlay gets no receiver, so it collects no further shots itself.
    OverlayState extra(std::move(other), kind, animations);
    extra.screen_pick = screen_pick;
    extra.screens = screens;
    return extra;
}

void OverlayState::take_other_shots() {
    if (!other_shots.valid()) return;
    while (auto shot_arrived = other_shots.try_recv()) others.push_back(overlay_for(std::move(*shot_arrived)));
}

std::string snapshot_texture_name(std::int32_t x, std::int32_t y) { return fmt::format("overlay-snapshot-{}-{}", x, y); }

std::string snapshot_texture_name(const OverlayState& state) { return snapshot_texture_name(state.shot.x, state.shot.y); }

}  // namespace kivo::overlay
