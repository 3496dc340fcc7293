#include "app/clipboard_copy.hpp"

#include "core/log.hpp"

namespace kivo::app {

ClipboardCopy start_clipboard_copy(CopyImage copy, editor::SharedPicture picture,
                                   std::optional<JoinHandle<void>> previous, Waker wake) {
    auto [sender, receiver] = channel<bool>();
    auto worker = spawn("clipboard copy", [copy = std::move(copy), picture = std::move(picture), sender = std::move(sender),
                                           previous = std::move(previous), wake = std::move(wake)]() mutable {
        if (previous) (void)previous->join();
        auto put = copy(*picture);
        if (!put) log::target("kivo::app")->warn("clipboard: {}", put.error().text());
        sender.send(put.has_value());
        wake.wake();
    });
    return {std::move(worker), std::move(receiver), {}, {}};
}

}  // namespace kivo::app
