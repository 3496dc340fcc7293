#include "guide/input/input_hooks.hpp"

#include <utility>

#include "guide/input/key_input.hpp"

namespace kivo::guide {

Result<InputHookGuard> InputHookGuard::start(Sender<InputEvent> sender) {
    // The channel is unbounded: a send never holds input back, and one to a
    // recorder that has gone is dropped.
    auto hooks = platform::InputHooks::start(
        [sender = std::move(sender)](platform::InputReport report) { sender.send(input_event(std::move(report))); });
    if (!hooks) return fail(std::move(hooks.error()).context("couldn't watch the mouse and keyboard"));
    return InputHookGuard(std::move(*hooks));
}

}  // namespace kivo::guide
