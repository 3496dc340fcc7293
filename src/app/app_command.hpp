#pragma once
// The one-byte commands that reach the application object from outside the
// frame loop: the tray and menu handler and the global hot-key handlers send
// them, the logic pass takes them at the start of the next frame.

#include <cstdint>
#include <optional>

#include "core/channel.hpp"
#include "core/waker.hpp"

namespace kivo::app {

enum class AppCommand : std::uint8_t {
    // 0..5 start a capture of that CaptureKind.
    CaptureImage = 0,
    CaptureVideo = 1,
    CaptureScroll = 2,
    CaptureGuide = 3,
    CaptureText = 4,
    CaptureColor = 5,
    CaptureFullScreen = 6,
    Show = 7,
    NewImage = 8,
    OpenImage = 9,
    OpenGuide = 10,
    CloseItem = 11,
    DeleteItem = 12,
    About = 13,
    Quit = 14,
    // A change of keyboard layout changed which shortcuts' keys are held.
    ShortcutKeysChanged = 15,
};

inline constexpr std::uint8_t kAppCommandCount = 16;

// The command of a byte; none above 15.
inline std::optional<AppCommand> app_command_from_byte(std::uint8_t byte) {
    if (byte >= kAppCommandCount) return std::nullopt;
    return AppCommand(byte);
}

// A producer's end of the command channel. Copy it for each producer; a send
// never blocks, and after it the frame loop is woken so that the command is
// handled even while the main window is hidden.
class CommandSender {
public:
    CommandSender() = default;
    CommandSender(Sender<AppCommand> sender, Waker waker) : sender_(std::move(sender)), waker_(std::move(waker)) {}

    // A send after the application object is gone is ignored; the repaint
    // request is made all the same.
    void send(AppCommand command) const {
        if (sender_.valid()) sender_.send(command);
        waker_.wake();
    }

private:
    Sender<AppCommand> sender_;
    Waker waker_;
};

}  // namespace kivo::app
