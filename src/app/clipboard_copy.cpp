/*
 * Runs one clipboard copy on its own thread, after waiting there for the previous one, and reports
 * the outcome through the channel in the returned struct.
 */
#include "app/clipboard_copy.hpp"

#include "core/log.hpp"

namespace kivo::app {

ClipboardCopy start_clipboard_copy(CopyWork work, std::optional<JoinHandle<void>> previous, Waker wake) {
    auto [sender, receiver] = channel<Result<void>>();
    auto worker = spawn("clipboard copy", [work = std::move(work), sender = std::move(sender),
                                           previous = std::move(previous), wake = std::move(wake)]() mutable {
        if (previous) (void)previous->join();
        auto put = work();
        if (!put) log::target("kivo::app")->warn("clipboard: {}", put.error().full());
        // Sent before the wake, so the frame it asks for finds the result waiting.
        sender.send(std::move(put));
        wake.wake();
    });
    return {std::move(worker), std::move(receiver), {}, {}, {}};
}

}  // namespace kivo::app
