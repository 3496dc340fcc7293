#pragma once
// Animated booleans: a value that moves linearly between 0 and 1 over a
// given time when the boolean it follows changes.

#include "shell/id.hpp"
#include "shell/store.hpp"

namespace kivo::shell {

struct Animation {
    float value = 0;   // 0 = false, 1 = true
    bool moving = false;  // not at its target yet: the caller should repaint
};

// The state lives in `store` under `id`. The first call for an id starts at
// the target (nothing animates into existence). `now` is the frame's time in
// seconds; `seconds` <= 0 jumps straight to the target.
Animation animate_bool(Store& store, Id id, bool target, float seconds, double now);

}  // namespace kivo::shell
