#pragma once
// Watching the mouse and keyboard for the length of a guide recording.

#include "core/channel.hpp"
#include "core/error.hpp"
#include "guide/input/input_event.hpp"
#include "platform/input_hooks.hpp"

namespace kivo::guide {

// Sends every press on the desktop to a recorder while it lives. Dropping it
// stops the watch and joins its thread; the sender goes with it, so the
// recorder's channel closes once it has taken the events already sent.
class InputHookGuard {
public:
    // Returns once presses are being watched; fails with "couldn't watch the
    // mouse and keyboard" and the cause.
    static Result<InputHookGuard> start(Sender<InputEvent> sender);

private:
    explicit InputHookGuard(platform::InputHooks hooks) : hooks_(std::move(hooks)) {}
    platform::InputHooks hooks_;
};

}  // namespace kivo::guide
