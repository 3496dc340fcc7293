// Video recording in the application: starting the two threads on a chosen
// region, stopping, and collecting how the file turned out.

#include "app/app.hpp"

#include <cmath>

#include "app/recording_screen.hpp"
#include "app/recording_start.hpp"
#include "capture/monitors.hpp"
#include "core/thread.hpp"
#include "h264/libraries.hpp"
#include "library/naming.hpp"
#include "platform/services.hpp"
#include "recorder/recording.hpp"
#include "recording_ui/recording_bar.hpp"
#include "shell/gui.hpp"

namespace kivo::app {

namespace {

using namespace std::chrono_literals;

// Frames the UI runs after a recording's start before the capture thread may
// take its first grab: the start frame put the bar up and the overlay away,
// and the one after it has been presented.
constexpr std::uint8_t kFramesBeforeFirstGrab = 2;
// How often the UI looks whether the window manager has the bar up yet.
constexpr auto kBarLook = 10ms;

// The window system shows the main window at the bar's size: the user sees
// the bar, and the recording may begin.
bool bar_on_screen(shell::Gui& gui) {
    const auto info = gui.viewport_info();
    return info && info->visible && std::abs(info->inner_size.x - kRecordingHudSize.x) < 1.0f &&
           std::abs(info->inner_size.y - kRecordingHudSize.y) < 1.0f;
}

// The next frame of a recording: the frames before the first grab at once,
// then frequent looks for the bar on the screen, then the time's pace.
std::chrono::milliseconds recording_repaint_delay(bool bar_shown, int frames_since_start) {
    if (bar_shown) return 250ms;
    if (frames_since_start < kFramesBeforeFirstGrab) return 0ms;
    return kBarLook;
}

}  // namespace

void App::start_video_recording(shell::Gui& gui, const overlay::OverlayState& chosen, const overlay::Rect& r) {
    const capture::MonitorShot& shot = chosen.shot;
    const recorder::RegionPoints region = recording_region(r.x0, r.y0, r.x1, r.y1, shot.width, shot.height);
    const VideoParameters video = video_parameters(settings);
    const std::filesystem::path path = library::unique_capture_path(settings.save_dir, video.is_gif ? "gif" : "mp4");
    const Result<void> ready = [&]() -> Result<void> {
        if (!capture::monitor_at_origin({shot.x, shot.y})) return fail("recording monitor not found");
        if (!video.is_gif) return h264::check_video_libraries();
        return {};
    }();
    if (!ready) {
        // Nothing was written: the reserved name goes too.
        library::release_reservation(path);
        restore_main_window(gui, true);
        set_error("Recording failed: " + ready.error().full());
        return;
    }

    auto flags = std::make_shared<RecordingFlags>();
    auto [frames_tx, frames_rx] = recorder::frame_channel();
    recorder::RecordingSettings capture_settings;
    capture_settings.frames = std::move(frames_tx);
    capture_settings.flags = flags;
    capture_settings.monitor_x = shot.x;
    capture_settings.monitor_y = shot.y;
    capture_settings.max_width = video.max_width;
    capture_settings.fps = video.fps;
    capture_settings.is_gif = video.is_gif;
    capture_settings.region = region;
    capture_settings.highlight_cursor = settings.highlight_cursor;
    auto capture = spawn("rec-capture", [s = std::move(capture_settings)]() mutable {
        auto screen = x11_recording_screen();
        return recorder::recording_capture_thread(std::move(s), *screen);
    });
    recorder::RecordingOutput output{std::move(frames_rx), path,      flags,    std::move(capture),
                                     video.palette_size,   video.fps, video.is_gif};
    auto encoder = spawn("rec-encoder", [o = std::move(output)]() mutable {
        // Undone also when the writer failed: the thread returns either way.
        platform::set_power_throttling(false);
        Result<RecordingSaved> saved = recorder::recording_encoder_thread(std::move(o));
        platform::set_power_throttling(true);
        return saved;
    });

    RecordingSession session;
    session.path = path;
    session.flags = std::move(flags);
    session.writer = std::move(encoder);
    session.started_at = kivo::clock().now();
    mode = mode::Recording{std::move(session)};
    frames_since_recording_start = 0;
    show_recording_hud(gui, {float(shot.x), float(shot.y)}, {float(shot.width), float(shot.height)},
                       Rect{{float(region.x), float(region.y)},
                            {float(region.x + region.width), float(region.y + region.height)}});
}

void App::advance_recording(shell::Gui& gui) {
    if (auto* recording = std::get_if<mode::Recording>(&mode)) {
        RecordingFlags& flags = *recording->session.flags;
        if (!flags.bar_shown) {
            if (frames_since_recording_start < kFramesBeforeFirstGrab) ++frames_since_recording_start;
            // A window manager that never gives the bar its size holds nothing
            // up: the capture thread stops waiting by itself meanwhile.
            const bool waited = kivo::clock().now() - recording->session.started_at >= recorder::kBarWait;
            if (frames_since_recording_start == kFramesBeforeFirstGrab && (bar_on_screen(gui) || waited))
                flags.bar_shown = true;
        }
        // A recording whose threads ended by themselves is saved at once.
        if (recording->session.writer && recording->session.writer->finished()) {
            stop_recording(gui);
        } else {
            tray_and_menus.set_tray_title("\u25CF " + elapsed_text(recording->session.elapsed(kivo::clock().now())));
            gui.request_repaint_after(recording_repaint_delay(flags.bar_shown, frames_since_recording_start));
            return;
        }
    }
    auto* saving = std::get_if<mode::SavingVideo>(&mode);
    if (!saving) return;
    RecordingOutcome outcome = saving->session.poll_finished();
    if (std::holds_alternative<recording::Pending>(outcome)) {
        gui.request_repaint_after(100ms);
        return;
    }
    mode = mode::Idle{};
    tray_and_menus.set_tray_title("");
    if (std::holds_alternative<recording::Discarded>(outcome)) {
        return_main_window(gui);
        set_status("Recording discarded");
    } else if (auto* failed = std::get_if<recording::Failed>(&outcome)) {
        restore_main_window(gui, true);
        set_error("Recording failed: " + failed->error.full());
    } else {
        const auto& saved = std::get<recording::Saved>(outcome);
        refresh_library();
        Result<void> opened;
        if (settings.focus_after_capture) {
            library_state.tab = library::LibraryTab::All;
            opened = open_video(saved.path);
        }
        restore_main_window(gui, settings.focus_after_capture);
        const std::string done = saved.stopped_early
                                     ? "Video saved, but the recording stopped early: " + *saved.stopped_early
                                     : "Video saved: " + saved.path.filename().string();
        if (!opened) set_error(kept_open_notice(done, opened.error()));
        else if (saved.stopped_early) set_error(done);
        else set_status(done);
    }
}

}  // namespace kivo::app
