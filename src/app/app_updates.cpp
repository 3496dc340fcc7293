// The updater's steps in the logic pass: the check's report and its daily
// schedule, the download's messages, and the install once no capture runs;
// and the banner's strip with what its buttons ask for.

#include "app/app_updates.hpp"

#include <chrono>
#include <utility>

#include <fmt/format.h>

#include "app/app.hpp"
#include "core/log.hpp"
#include "core/version.hpp"
#include "platform/folders.hpp"
#include "platform/services.hpp"
#include "shell/gui.hpp"
#include "update/install.hpp"
#include "update/leftovers.hpp"

namespace kivo::app {

namespace {

constexpr theme::Rgb kBannerFill{33, 29, 56};

// A check that never answers: its channel is closed at once, so it is forgotten.
update::RunningCheck no_check() {
    // The sender dies when this function returns, and that is what closes the channel.
    auto [sender, receiver] = channel<update::CheckResult>();
    return update::RunningCheck{std::move(receiver), {}};
}

}  // namespace

UpdateServices UpdateServices::real() {
    UpdateServices s;
    s.launch_check = update::launch_check;
    s.start_download = [](update::DownloadRequest request, std::function<void()> repaint) -> DownloadPoll {
        // The closure must be copyable to fit in a std::function, so the job is held by a
        // shared_ptr. The job lives until the last copy of the closure is gone.
        auto job = std::make_shared<update::DownloadJob>(std::move(request), std::move(repaint));
        return [job] { return job->poll(); };
    };
    s.installed = update::installed_copy();
    s.download_parent = platform::temp_dir().value_or(std::filesystem::temp_directory_path());
    s.restart = [](const std::filesystem::path& program) { platform::restart(program); };
    s.open_url = platform::open_url;
    const std::optional<std::filesystem::path> temp = platform::temp_dir();
    // Both paths are captured by value here, so `installed` must be set before this line. Either
    // may be empty when there is no installed copy or no temp folder.
    s.remove_interrupted_updates = [program = s.installed ? std::optional(*s.installed) : std::nullopt,
                                    base = temp ? std::optional(temp->parent_path()) : std::nullopt] {
        update::remove_interrupted_updates(program, base);
    };
    return s;
}

std::string download_page_address() { return std::string(kSiteAddress) + "/#download"; }

void App::open_download_page() {
    if (services.updates.open_url) services.updates.open_url(download_page_address());
}

void App::start_updater() {
    if (services.updates.remove_interrupted_updates) services.updates.remove_interrupted_updates();
    updates.checker = std::make_unique<update::UpdateChecker>(kivo::clock(), [this] {
        if (!services.updates.launch_check) return no_check();
        return services.updates.launch_check([waker = context_.waker()] { waker.wake(); });
    });
}

// Needs start_updater() to have run, as the checker does not exist before it.
void App::start_update_check(bool manual) { updates.checker->start(manual); }

// The order lets one pass carry a download through: a file that the poll finds ready is installed
// in the same pass if the mode is idle.
void App::update_steps(shell::Gui& gui) {
    if (auto report = updates.checker->poll()) apply_update_report(std::move(*report));
    // Without input no frame would come, so one is requested for when the wait ends and the
    // schedule is asked again.
    if (auto wait = updates.checker->schedule(settings.check_for_updates))
        gui.request_repaint_after(std::chrono::duration_cast<std::chrono::steady_clock::duration>(*wait));
    poll_update_download();
    install_pending_update(gui);
}

// Only an up-to-date answer forgets the known version. Any result other than the two tested here
// leaves an earlier offer standing.
void App::apply_update_report(update::CheckReport report) {
    if (std::holds_alternative<update::UpToDate>(report.result)) {
        updates.latest.reset();
    } else if (auto* found = std::get_if<update::NewerFound>(&report.result)) {
        if (report.clear_dismissed) {
            settings.dismissed_update.reset();
            // Saved on the spot, because the Settings window only notices changes made while it
            // draws.
            services.save_settings(settings);
        }
        updates.latest = std::move(found->latest);
    }
    if (report.notice) set_notice(std::move(*report.notice));
}

bool App::update_in_place() const {
    return updates.latest &&
           update::can_update_in_place(*updates.latest, services.updates.installed, services.updates.writable);
}

void App::start_update_download() {
    // A finished download keeps its poll function, so asking again while its file waits to be
    // installed does not start a second one.
    if (updates.download || !updates.latest) return;
    if (!update_in_place() || !services.updates.start_download) {
        open_download_page();
        return;
    }
    // The dereferences here and in the request rely on update_in_place() having just returned
    // true.
    const update::Download& file = *updates.latest->downloads.linux;
    update::DownloadRequest request{file.url, file.size, file.sha256, *services.updates.installed,
                                    services.updates.download_parent, {}};
    updates.download = services.updates.start_download(std::move(request), [waker = context_.waker()] { waker.wake(); });
    updates.download_state = update::Downloading{0};
}

void App::poll_update_download() {
    if (!updates.download) return;
    // Polling goes on after the download is ready, so only the change to Ready arms the install.
    // Going from Downloading to Ready sets pending_install; the next frame goes from Ready to
    // Ready and leaves it alone. Otherwise an install already taken would be armed again.
    const bool was_ready = std::holds_alternative<update::Ready>(updates.download_state);
    updates.download_state = updates.download();
    if (const auto* ready = std::get_if<update::Ready>(&updates.download_state); ready && !was_ready)
        updates.pending_install = *ready;
    if (const auto* failed = std::get_if<update::Failed>(&updates.download_state)) {
        // Copied because end_update_download() overwrites the state that `failed` points into.
        const std::string reason = failed->text;
        end_update_download();
        log::target("kivo::app")->warn("updating in place: {}", reason);
        set_error(fmt::format("Couldn't update in place ({}). Opening the download page", reason));
        open_download_page();
    }
}

void App::end_update_download() {
    updates.download = nullptr;
    updates.download_state = update::Idle{};
    updates.pending_install.reset();
}

void App::install_pending_update(shell::Gui& gui) {
    // A capture, recording or guide under way ends first; the install then runs without asking.
    if (!updates.pending_install || !is_idle(mode)) return;
    // Taken out before the attempt, so neither a failure nor the frames before the window closes
    // can start the same install twice. The copy also keeps the file's path usable after the
    // download state is reset.
    const update::Ready ready = *std::exchange(updates.pending_install, std::nullopt);
    const update::AfterInstall after{
        [this, &gui] {
            finish_before_exit();
            unregister_shortcuts();
            gui.send_viewport_command(shell::kMainViewport, shell::command::Close{});
        },
        [this](const std::filesystem::path& program) { services.updates.restart(program); }};
    const Result<void> installed = update::install_update(ready, after);
    if (installed) return;
    // Nothing was replaced: the verified file stays where the user can take it.
    const std::string reason = installed.error().full();
    end_update_download();
    log::target("kivo::app")->warn("updating in place: {}", reason);
    set_error(fmt::format("Couldn't replace Kivo ({}). The new version is shown in its folder", reason));
    hand_to_desktop(DesktopAction::ShowInFolder, ready.file);
}

// Ignores whether the user dismissed the version, so Settings can still offer it. The download
// part stays empty unless a download exists, which tells "not started" apart from any reported
// state.
std::optional<UpdateView> App::update_offer() const {
    if (!updates.latest) return std::nullopt;
    UpdateView view{*updates.latest, update_in_place(), std::nullopt};
    if (updates.download) view.download = updates.download_state;
    return view;
}

std::optional<UpdateView> App::update_view() const {
    if (!banner_shown(updates.latest, settings.dismissed_update)) return std::nullopt;
    return update_offer();
}

std::optional<main_window::FrameStrip> App::update_strip(shell::Gui& gui, BannerAction& asked) {
    std::optional<UpdateView> view = update_view();
    if (!view) return std::nullopt;
    // The closure owns its view but refers to `gui` and `asked`, so both must outlive the strip.
    // `asked` is written when the strip is drawn, not by this call.
    return main_window::FrameStrip{"##update-banner", kBannerFill,
                                   [&gui, &asked, view = std::move(*view)](const main_window::Rect& inner) {
                                       asked = update_banner(gui, view, inner.min, inner.max).action;
                                   },
                                   kBannerHeight};
}

// Serves both the banner and the Settings window. None returns early without a repaint; every
// other action asks for a frame so that its effect shows.
void App::apply_banner_action(shell::Gui& gui, BannerAction action) {
    switch (action) {
        case BannerAction::None: return;
        case BannerAction::NotNow:
            // With no known version this clears the dismissal instead of storing one.
            settings.dismissed_update = updates.latest ? std::optional(updates.latest->version) : std::nullopt;
            services.save_settings(settings);
            break;
        case BannerAction::UpdateNow: start_update_download(); break;
        case BannerAction::Download: open_download_page(); break;
        case BannerAction::CheckNow: start_update_check(true); break;
    }
    gui.request_repaint();
}

}  // namespace kivo::app
