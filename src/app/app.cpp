// The application object's construction, teardown and logic pass.

#include "app/app.hpp"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>

#include "app/sweep.hpp"
#include "config/settings_writer.hpp"
#include "core/log.hpp"
#include "open_requests/open_requests.hpp"
#include "platform/clipboard.hpp"
#include "platform/message_box.hpp"
#include "platform/services.hpp"
#include "player/first_frame.hpp"
#include "shell/gui.hpp"
#include "theme/fonts_setup.hpp"
#include "theme/startup_textures.hpp"
#include "theme/style.hpp"

namespace kivo::app {

AppServices AppServices::real() {
    AppServices s;
    s.load_settings = [] { return config::Settings::load(); };
    auto writer = std::make_shared<config::SettingsWriter>();
    s.save_settings = [writer](const config::Settings& settings) { writer->save(settings); };
    s.flush_settings = [writer] { writer->flush(); };
    s.set_launch_at_login = platform::set_launch_at_login;
    s.choose_file_to_save = platform::choose_file_to_save;
    s.choose_folder = platform::choose_folder;
    s.confirm = platform::confirm;
    s.start_part_file_sweep = [](const std::filesystem::path& folder, Sender<std::filesystem::path> written,
                                 Waker waker) { app::start_part_file_sweep(folder, std::move(written), std::move(waker)); };
    s.clipboard_picture_size = [](const platform::TransferStop& stop) -> std::optional<PictureSize> {
        auto size = platform::clipboard_picture_size(stop);
        if (!size) log::target("kivo::app")->debug("no size from the clipboard: {}", size.error().full());
        return size ? *size : std::nullopt;
    };
    s.copy_text = [](std::string_view text) { return platform::copy_text(text); };
    s.start_ocr = [](ocr::OcrJob job) { ocr::start_ocr(std::move(job)); };
    s.start_scroll = start_x11_scroll_capture;
    s.open_with_default_app = [](const std::filesystem::path& file, platform::OpenFailed failed) {
        platform::open_with_default_app(file.native(), std::move(failed));
    };
    s.show_in_folder = [](const std::filesystem::path& file, platform::OpenFailed failed) {
        platform::show_in_folder(file, std::move(failed));
    };
    s.import_sources = ImportSources::real();
    s.updates = UpdateServices::real();
    s.watch_permissions = platform::PermissionWatch::start;
    s.watch_capture_folder = library::FolderWatch::start;
    s.end_process = [](int status) {
        // Nothing is waited for: the worker threads end with the process.
        log::target("kivo")->flush();
        std::fflush(nullptr);
        std::_Exit(status);
    };
    return s;
}

App::App(shell::Gui& gui, AppServices services_in) : services(std::move(services_in)), context_(gui.context()), textures_(&gui.textures()) {
    // The user's preferences; a damaged file gives the defaults.
    settings = services.load_settings();

    // The built-in fonts and their families, the look, the two start-up textures.
    theme::register_fonts(gui.fonts());
    ImGuiStyle style = gui.style();
    theme::apply_style(style);
    gui.set_style(style);
    theme::create_startup_textures(gui);

    // The save folder; when it cannot be made the library simply lists nothing.
    std::error_code ignored;
    std::filesystem::create_directories(settings.save_dir, ignored);

    // The command channel: the tray and hot-key handlers get senders.
    auto commands = channel<AppCommand>();
    command_tx_ = std::move(commands.sender);
    command_rx = std::move(commands.receiver);
    auto chosen = channel<std::filesystem::path>();
    chosen_guide_files_tx_ = std::move(chosen.sender);
    chosen_guide_files = std::move(chosen.receiver);
    auto save_answers = channel<std::optional<std::filesystem::path>>();
    save_answers_tx_ = std::move(save_answers.sender);
    save_answers_ = std::move(save_answers.receiver);
    auto folder_answers = channel<std::optional<std::filesystem::path>>();
    folder_answers_tx_ = std::move(folder_answers.sender);
    folder_answers_ = std::move(folder_answers.receiver);
    auto delete_answers = channel<bool>();
    delete_answers_tx_ = std::move(delete_answers.sender);
    delete_answers_ = std::move(delete_answers.receiver);

    // The global-shortcut facility with its handler, the tray and the menus.
    start_tray_and_shortcuts();

    // The library loader and its two channels: requested paths out, previews back.
    auto requests = channel<library::PreviewRequest>();
    auto previews = channel<library::Preview>();
    thumbnail_requests = std::move(requests.sender);
    thumbnail_rx = std::move(previews.receiver);
    library_loader_ = library::start_library_loader(std::move(requests.receiver), std::move(previews.sender),
                                                    context_.waker(), player::read_first_frame);
    auto opened = channel<std::filesystem::path>();
    chosen_open_files_tx_ = std::move(opened.sender);
    chosen_open_files = std::move(opened.receiver);
    auto failures = channel<std::string>();
    desktop_failures_tx_ = std::move(failures.sender);
    desktop_failures_ = std::move(failures.receiver);

    // The first listing of the library.
    refresh_library();

    // Files queued before the window existed are opened by the first frames.
    open_requests::set_waker(context_.waker());

    services.set_launch_at_login(settings.launch_at_login);
    start_permission_watch();

    // Part files that an interrupted write left behind, and guides whose
    // page it never wrote.
    auto written = channel<std::filesystem::path>();
    pages_written_at_start = std::move(written.receiver);
    services.start_part_file_sweep(settings.save_dir, std::move(written.sender), context_.waker());

    register_shortcuts_at_startup();

    // The first update check falls due 5 seconds from now.
    start_updater();
}

App::~App() {
    // Released in this order: the folder's watch, the open item, the capture
    // under way, the library's channels (closing the requests ends the
    // loader), the commands, the global shortcuts, the menus and the tray,
    // the notice.
    capture_folder_watch_.reset();
    guide_opening.reset();  // stopped, and what it wrote removed
    guide_export.reset();
    join_picture_imports();
    join_clipboard_copy();
    files_to_open.join();
    for (editor::PictureOpening& opening : picture_openings) opening.join();
    wait_for_unopened_saves(std::chrono::steady_clock::now() + std::chrono::hours(24));
    open_item = open::Nothing{};
    mode = mode::Idle{};
    library_state.thumbnail_textures.clear();
    thumbnail_requests = {};
    thumbnail_rx = {};
    (void)library_loader_.join();
    command_rx = {};
    shortcut_registry = {};
    tray_and_menus = {};
    toast.reset();
}

CommandSender App::command_sender() const { return CommandSender(command_tx_, context_.waker()); }

void App::logic(shell::Gui& gui) {
    if (auto info = gui.viewport_info()) main_window_id_ = info->native_id;
    // Keep drawing while the main window is being shown or resized.
    keep_repainting(gui);
    // Every command that arrived since the last frame, in order.
    drain_commands(gui);
    // Files handed to the program are opened here while no capture is under way.
    take_open_requests(gui);
    lock_zoom_while_capturing(gui);
    take_chosen_guide_files();
    take_guide_opening();
    take_guide_export();
    take_chosen_open_files();
    take_pages_written_at_start();
    take_dialog_answers();
    // Their pictures, as the file opening worker decodes them.
    take_opened_files();
    take_opened_pictures();
    take_desktop_failures();
    // Pasted and dropped pictures, as the import worker reads them.
    take_import_messages();
    // The last capture's clipboard copy, once it ended.
    take_clipboard_copy();
    // New captures not opened, once written.
    take_unopened_saves();
    // Finished library previews become textures.
    take_previews(gui);
    // Finished video exports.
    collect_exports();
    // The update check's answer and its daily schedule, the download's
    // messages, and the install once no capture runs.
    update_steps(gui);
    // The capture under way moves on here.
    advance_capture(gui);
    advance_recording(gui);
    advance_guide_recording(gui);
    poll_scroll(gui);
    // The zoom as the capture that moved on wants it.
    lock_zoom_while_capturing(gui);
    // A close of the main window hides it to the tray.
    hide_on_close_request(gui);
    // The library is listed again now and then while the window is shown,
    // and when the folder's watch saw a file come or go.
    rescan_library_when_due(gui);
    // Last: a capture asked for in this frame makes its overlay itself.
    make_overlay_ahead(gui);
}

void App::keep_repainting(shell::Gui& gui) {
    std::optional<Vec2> inner;
    if (repaint_keepalive.pending && size_watch.active && repaint_keepalive.frames == 0) {
        if (auto info = gui.viewport_info()) inner = Vec2{info->inner_size.x, info->inner_size.y};
    }
    if (keepalive_step(repaint_keepalive, size_watch, inner)) gui.request_repaint();
}

void App::hide_on_close_request(shell::Gui& gui) {
    if (!gui.close_requested()) return;
    gui.cancel_close();
    autosave_open_item();
    hide_main_window(gui);
    keep_hidden = true;
}

constexpr auto kLibraryRescanGap = std::chrono::seconds(5);

bool library_rescan_due(Clock::Instant last, Clock::Instant now, WindowState state) {
    if (state != WindowState::Normal || now <= last) return false;
    return now - last > kLibraryRescanGap;
}

std::chrono::milliseconds library_rescan_wait(Clock::Instant last, Clock::Instant now) {
    if (now < last) now = last;
    // Due only once more than the gap has passed: a millisecond more.
    const auto left = std::chrono::ceil<std::chrono::milliseconds>(last + kLibraryRescanGap - now);
    return std::max(left, std::chrono::milliseconds::zero()) + std::chrono::milliseconds(1);
}

void App::rescan_library_when_due(shell::Gui& gui) {
    const Clock::Instant now = kivo::clock().now();
    if (library_rescan_due(last_library_scan, now, window_state)) {
        refresh_library();
    } else if (window_state == WindowState::Normal && capture_folder_watch_ && capture_folder_watch_->changed()) {
        // A file that came within the gap after the last listing is listed
        // when the gap ends, which no input may bring: a frame is asked for then.
        gui.request_repaint_after(library_rescan_wait(last_library_scan, now));
    }
}

void App::on_exit(shell::Gui&) { finish_before_exit(); }

}  // namespace kivo::app
