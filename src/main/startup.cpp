#include "main/startup.hpp"

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <utility>
#include <vector>

#include "core/fatal.hpp"
#include "core/log.hpp"
#include "app/app.hpp"
#include "icon/icon.hpp"
#include "main/artwork_switches.hpp"
#include "main/crash_report.hpp"
#include "main/startup_signals.hpp"
#include "open_requests/open_requests.hpp"
#include "platform/desktop.hpp"
#include "platform/folders.hpp"
#include "platform/screen.hpp"
#include "platform/text_paste_reader.hpp"
#include "shell/app.hpp"

namespace kivo::startup {

std::optional<std::filesystem::path> file_argument(std::span<const std::string> args) {
    if (args.size() < 2 || args[1].empty()) return std::nullopt;
    const std::filesystem::path path(args[1]);
    std::error_code error;
    if (!std::filesystem::is_regular_file(path, error)) return std::nullopt;
    auto absolute = std::filesystem::absolute(path, error);
    if (error) return path;
    return absolute.lexically_normal();
}

shell::ViewportOptions main_window_options() {
    shell::ViewportOptions options;
    options.title = "Kivo";
    options.app_id = "Kivo";
    options.inner_size = ImVec2(1360, 840);
    options.min_inner_size = ImVec2(1300, 640);
    return options;
}

RgbaImage main_window_icon() { return icon::render_icon(256); }

std::unique_ptr<shell::App> create_app(shell::Gui& gui) { return std::make_unique<app::App>(gui); }

namespace {

// How long the exit waits for the desktop thread to end (a file dialog left
// open keeps it busy) before it ends the process without the exit handlers.
constexpr std::chrono::seconds kDesktopStopPatience(3);

int run_program(int argc, char** argv) {
    log::init();
    mark_main_thread();
    install_crash_hook();

    const std::vector<std::string> args(argv, argv + argc);
    if (auto status = run_artwork_switch(args)) return *status;

    const std::optional<std::filesystem::path> file = file_argument(args);
    // ---- Open requests: offer `file` to a running instance (end with 0 when it
    // ---- was taken), otherwise queue it; then start the listener.
    if (file) {
        if (open_requests::hand_off(*file)) return 0;
        open_requests::push(*file);
    }
    open_requests::start_listener();
    // ---- End of open requests.
    // Instances that crashed or were replaced by an update leave their
    // temporary folders (the tray's pictures, downloads) behind.
    platform::remove_gone_temp_dirs();

    shell::RunOptions options;
    // GTK lives on its own thread; it starts beside the window, and the
    // application object's first call to it waits until it is up.
    options.window_system_started = platform::start_desktop;
    options.main_window = main_window_options();
    options.prepare_fonts = app::prepare_fonts;
    options.first_frame_fonts = app::first_frame_fonts();
    options.desktop_scale = platform::read_screen_scale;
    options.main_window_icon = main_window_icon;
    // A read still waiting when the loop ends is cut short with the options.
    options.read_clipboard_text = [reader = std::make_shared<platform::TextPasteReader>()](auto arrived) {
        reader->read(std::move(arrived));
    };
    quit_on_signals(options.context);
    if (auto ran = shell::run(std::move(options), create_app); !ran) {
        std::fprintf(stderr, "Error: %s\n", ran.error().full().c_str());
        return 1;
    }
    return 0;
}

}  // namespace

int run(int argc, char** argv) {
    catch_quit_signals();
    const int status = run_program(argc, argv);
    // The exit handlers free what GTK's thread may still be using: it ends first.
    if (!platform::stop_desktop(kDesktopStopPatience)) {
        log::target("kivo")->warn("the desktop thread did not end; leaving without the exit handlers");
        log::target("kivo")->flush();
        std::fflush(nullptr);
        std::_Exit(status);
    }
    return status;
}

}  // namespace kivo::startup
