/*
 * Wraps the input hook's guard as an InputWatch, so that a recording can hold and drop it without
 * knowing the hook's type.
 */
#include "app/guide_recording.hpp"
#include "guide/input/input_hooks.hpp"

namespace kivo::app {

namespace {

class HookWatch final : public InputWatch {
public:
    explicit HookWatch(guide::InputHookGuard guard) : guard_(std::move(guard)) {}

private:
    // Never read: it is held so that it ends with the watch.
    guide::InputHookGuard guard_;
};

}  // namespace

Result<std::unique_ptr<InputWatch>> watch_desktop_input(Sender<guide::InputEvent> events) {
    auto guard = guide::InputHookGuard::start(std::move(events));
    if (!guard) return fail(std::move(guard.error()));
    return std::make_unique<HookWatch>(std::move(*guard));
}

}  // namespace kivo::app
