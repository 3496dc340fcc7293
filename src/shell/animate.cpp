/*
 * Moves a stored value towards 0 or 1 by the time elapsed since the previous call, so its speed
 * doesn't depend on the frame rate.
 */
#include "shell/animate.hpp"

#include <algorithm>

namespace kivo::shell {

namespace {

struct AnimationState {
    float value;
    double last_time;
};

}  // namespace

Animation animate_bool(Store& store, Id id, bool target, float seconds, double now) {
    const float goal = target ? 1.0f : 0.0f;
    AnimationState* state = store.get<AnimationState>(id);
    if (!state) {
        store.insert(id, AnimationState{goal, now});
        return {goal, false};
    }
    const double elapsed = std::max(0.0, now - state->last_time);
    state->last_time = now;
    if (seconds <= 0) {
        state->value = goal;
    } else {
        // With 0.2 seconds and 0.05 elapsed, the step is 0.25. Clamping to the goal makes the
        // exact comparison below reliable.
        const float step = float(elapsed / seconds);
        state->value = goal > state->value ? std::min(goal, state->value + step)
                                           : std::max(goal, state->value - step);
    }
    return {state->value, state->value != goal};
}

}  // namespace kivo::shell
