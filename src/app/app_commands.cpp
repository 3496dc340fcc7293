// The command drain: every command that arrived since the last frame is
// acted on in this frame, in the order it was sent.

#include <algorithm>

#include <fmt/format.h>

#include "core/log.hpp"
#include "app/app.hpp"
#include "shell/gui.hpp"

namespace kivo::app {

void App::drain_commands(shell::Gui& gui) {
    // An empty or closed channel ends the drain; so does Quit, which ends the
    // process before the commands after it.
    while (auto command = command_rx.try_recv()) {
        handle_command(gui, *command);
        if (*command == AppCommand::Quit) return;
    }
}

void App::handle_command(shell::Gui& gui, AppCommand command) {
    switch (command) {
        case AppCommand::CaptureImage:
        case AppCommand::CaptureVideo:
        case AppCommand::CaptureScroll:
        case AppCommand::CaptureGuide:
        case AppCommand::CaptureText:
        case AppCommand::CaptureColor:
            start_capture_after_delay(gui, CaptureKind(std::uint8_t(command)), false);
            return;
        case AppCommand::CaptureFullScreen:
            start_capture_after_delay(gui, CaptureKind::Image, true);
            return;
        case AppCommand::Show:
            restore_main_window(gui, true);
            return;
        case AppCommand::NewImage:
            open_new_image_dialog(gui);
            return;
        case AppCommand::OpenImage:
            restore_main_window(gui, true);
            open_file_dialog();
            return;
        case AppCommand::OpenGuide:
            restore_main_window(gui, true);
            ask_for_guide_file();
            return;
        case AppCommand::CloseItem:
            close_open_item(gui);
            return;
        case AppCommand::DeleteItem:
            delete_command();
            return;
        case AppCommand::About:
            restore_main_window(gui, true);
            about_open = true;
            return;
        case AppCommand::Quit:
            quit(gui);
            return;
        case AppCommand::ShortcutKeysChanged:
            follow_held_shortcut_keys();
            return;
    }
    // The producers send only known values; anything else is dropped.
    log::target("kivo::app")->debug("unknown command {}", int(command));
}

NewImageSize offered_new_image_size(std::uint32_t width, std::uint32_t height) {
    constexpr std::uint32_t kMin = 16, kMax = 8000;
    return {std::clamp(width, kMin, kMax), std::clamp(height, kMin, kMax)};
}

void App::open_new_image_dialog(shell::Gui& gui) {
    restore_main_window(gui, true);
    new_image_dialog_open = true;
    read_clipboard_size();
}

}  // namespace kivo::app
