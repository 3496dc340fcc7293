#pragma once
// The application object: the one owner of the GUI state on the main thread.
// The shell runs its logic pass, then its UI pass, every frame.
//
// The object is spread over files by concern, each holding its member
// functions: app.cpp (construction, the two passes), app_commands.cpp (the
// command drain), app_window.cpp (showing, hiding, the recording bar),
// app_exit.cpp (autosave, finishing, quit, the notice), app_library.cpp
// (the library's previews), app_ui.cpp (the UI pass), app_main_window.cpp
// (the main window's insides), app_capture.cpp (starting a capture). Later
// subsystems add their own app_<name>.cpp beside them.

#include <cstdint>
#include <deque>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>

#include "app/app_command.hpp"
#include "app/app_mode.hpp"
#include "app/app_updates.hpp"
#include "app/clipboard_copy.hpp"
#include "app/clipboard_size.hpp"
#include "app/desktop_dialogs.hpp"
#include "app/file_opening.hpp"
#include "app/guide_recording.hpp"
#include "app/open_item.hpp"
#include "permissions/permission_steps.hpp"
#include "app/picture_import.hpp"
#include "app/picture_reserve.hpp"
#include "recording_ui/recording_frame.hpp"
#include "settings/settings_window.hpp"
#include "app/shortcut_registry.hpp"
#include "notices/toast.hpp"
#include "update_ui/update_banner.hpp"
#include "app/window_state.hpp"
#include "capture/pending.hpp"
#include "overlay/overlay_logic.hpp"
#include "config/settings.hpp"
#include "core/channel.hpp"
#include "core/clock.hpp"
#include "core/image.hpp"
#include "core/thread.hpp"
#include "library/folder_watch.hpp"
#include "library/listing.hpp"
#include "library/preview/loader.hpp"
#include "main_window/library_state.hpp"
#include "main_window/main_frame.hpp"
#include "editor/editor.hpp"
#include "editor/keys.hpp"
#include "editor/picture_job.hpp"
#include "editor/save_worker.hpp"
#include "editor/new_image.hpp"
#include "editor/open_picture.hpp"
#include "editor/ui/menus.hpp"
#include "guide/editor/export_guide_file.hpp"
#include "guide/editor/open_guide_file.hpp"
#include "ocr/worker.hpp"
#include "ocr_ui/ocr_window.hpp"
#include "player/export.hpp"
#include "player/ui/player_panel.hpp"
#include "platform/clipboard.hpp"
#include "platform/file_dialogs.hpp"
#include "platform/message_box.hpp"
#include "platform/permissions.hpp"
#include "platform/services.hpp"
#include "scroll/scroll_capture.hpp"
#include "shell/app.hpp"
#include "shell/textures.hpp"

namespace kivo::app {

// What the user asked the desktop to do with a file.
enum class DesktopAction { Open, ShowInFolder };

// What the object reaches outside the process for while it is built and when
// it ends. The defaults are the real services; tests put fakes in place.
struct AppServices {
    std::function<config::Settings()> load_settings;
    // Hands the settings to be written; the real one writes them on a thread
    // of its own, so a frame never waits for the disk.
    std::function<void(const config::Settings&)> save_settings;
    // Waits until the settings handed over last are written.
    std::function<void()> flush_settings = [] {};
    std::function<void(bool enable)> set_launch_at_login;
    // The desktop's save dialog and folder picker (starting in `start` unless
    // empty). Neither waits: `chosen` hears the answer later, on any thread;
    // none when cancelled or unavailable.
    std::function<void(platform::FileDialog dialog, std::string suggested_name, platform::DialogAnswer chosen)>
        choose_file_to_save;
    std::function<void(const std::filesystem::path& start, platform::DialogAnswer chosen)> choose_folder;
    // The start's sweep of the save folder; each guide page it writes from
    // its editable copy is sent on `written`, with a wake-up.
    std::function<void(const std::filesystem::path& folder, Sender<std::filesystem::path> written, Waker waker)>
        start_part_file_sweep;
    // The size of the first picture on the clipboard, if any; called on the
    // worker that reads it, and cut short by the stop it is given.
    ReadClipboardSize clipboard_picture_size;
    // The question before a deletion; `answered` hears later, on any thread,
    // true when the user goes ahead.
    std::function<void(platform::Question question, platform::QuestionAnswer answered)> confirm;
    // Ends the process at once with this status; never returns in the program.
    std::function<void(int status)> end_process;
    // The tray, the menus and the global shortcuts (off in tests without a desktop).
    bool desktop = true;
    // Text on the clipboard.
    std::function<Result<void>(std::string_view text)> copy_text;
    // A picture on the clipboard; called on the clipboard copy's worker.
    CopyImage copy_image = platform::copy_image;
    // Reads a picture file: one handed to the program, on the file opening
    // worker; a library picture copied, on the clipboard copy's worker.
    ReadPictureFile read_picture_file = [](const std::filesystem::path& path) { return decode_image_file(path); };
    // Reads a library picture with its marks; called on the picture opening worker.
    editor::ReadLibraryPicture read_library_picture = editor::PictureOpening::default_read();
    // Hands a picture to the recognition worker.
    std::function<void(ocr::OcrJob job)> start_ocr;
    // Starts a scrolling capture's worker on the desktop.
    std::function<void(scroll::ScrollJob job)> start_scroll;
    // Hands a file to the desktop: opens it with its default application, or
    // shows it in its folder. `failed` hears the cause when nothing took it,
    // on any thread.
    std::function<void(const std::filesystem::path& file, platform::OpenFailed failed)> open_with_default_app;
    std::function<void(const std::filesystem::path& file, platform::OpenFailed failed)> show_in_folder;
    // What the picture import worker reads pasted and dropped pictures with.
    ImportSources import_sources;
    // Starts the first save of a new capture, import or canvas on the save worker.
    std::function<void(editor::Editor& e, Waker wake)> start_first_save = [](editor::Editor& e, Waker wake) {
        editor::start_background_save(e, std::move(wake), false);
    };
    // Starts a resize or turn of the open picture on its worker.
    std::function<void(editor::Editor& e, editor::PictureChange change, Waker wake)> start_picture_job =
        editor::start_picture_job;
    // Watches the desktop's mouse and keyboard while a guide is recorded.
    WatchInput watch_input = watch_desktop_input;
    // The desktop a guide recording finds its monitor on and grabs from.
    std::function<std::shared_ptr<guide::RecorderScreen>()> recorder_screen = [] {
        return std::shared_ptr<guide::RecorderScreen>(guide::desktop_recorder_screen());
    };
    // The update check, download and restart (none in tests unless put in place).
    UpdateServices updates;
    // Watches what the desktop offers and lacks; none: nothing is ever missing.
    std::function<std::unique_ptr<platform::PermissionWatch>()> watch_permissions;
    // Watches the capture folder for files that other programs bring, change
    // or take away, waking the UI; none: the folder is only listed now and then.
    std::function<std::unique_ptr<library::FolderWatch>(const std::filesystem::path& folder, Waker waker)>
        watch_capture_folder;
    // Starts a new copy of the program and ends this one.
    std::function<void()> restart = [] { platform::restart(); };

    static AppServices real();
};

// The scrolling capture on the X11 desktop, on a detached thread of its own.
void start_x11_scroll_capture(scroll::ScrollJob job);

struct NewImageSize {
    std::uint32_t width = 0, height = 0;
    bool operator==(const NewImageSize&) const = default;
};

// The size the New Image window offers for a picture of `width` x `height`.
NewImageSize offered_new_image_size(std::uint32_t width, std::uint32_t height);

class App final : public shell::App {
public:
    App(shell::Gui& gui, AppServices services = AppServices::real());
    ~App() override;
    App(const App&) = delete;
    App& operator=(const App&) = delete;

    // ---- The shell's hooks.
    void logic(shell::Gui& gui) override;
    void ui(shell::Gui& gui) override;
    void on_exit(shell::Gui& gui) override;

    // ---- The command channel: a producer's end, one per producer.
    CommandSender command_sender() const;

    // ---- Window visibility.
    void hide_main_window(shell::Gui& gui);
    void restore_main_window(shell::Gui& gui, bool focus);
    // After a capture without a result: hidden again when the user wanted it
    // hidden, else restored with focus.
    void return_main_window(shell::Gui& gui);
    // Turns the main window into the recording bar beside `region` (points,
    // relative to the monitor) and outlines the region with the recording
    // frame; returns the bar's outer rectangle.
    Rect show_recording_hud(shell::Gui& gui, Vec2 monitor_origin, Vec2 monitor_size, Rect region);
    // Holds the interface zoom at 1.0 while a capture is under way and gives
    // it back after (see lock_zoom_step); every logic pass, twice.
    void lock_zoom_while_capturing(shell::Gui& gui);

    // ---- The recording frame and bar (app_recording_hud.cpp).
    // The frame shows while a video or a guide is recorded and goes with the
    // recording, whatever ends it.
    void hide_recording_frame();
    // Ends the recording from the bar (or anything else): the threads are
    // told to finish, the frame and the bar go, and the file is saved.
    void stop_recording(shell::Gui& gui);

    // ---- Captures (app_capture.cpp, app_selecting.cpp, app_finish.cpp).
    void start_capture_after_delay(shell::Gui& gui, CaptureKind kind, bool full_screen);
    // Acts on a region chosen on `chosen`'s monitor, by its capture kind.
    void start_selected_capture(shell::Gui& gui, const overlay::OverlayState& chosen, const overlay::Rect& region);
    // Stores a finished still capture in the capture folder and says so.
    void finish_capture(shell::Gui& gui, RgbaImage picture);
    // Grab text (app_ocr.cpp): recognition of a picture; its result is taken
    // one frame later or more, and a newer request replaces an older one.
    void start_ocr(RgbaImage picture);
    void take_ocr_result();
    void copy_ocr_text();
    void ocr_window(shell::Gui& gui);
    // Scrolling capture (app_scroll.cpp): the worker over the chosen region,
    // then one of its messages a frame until its picture arrives.
    void start_scroll_capture(shell::Gui& gui, const overlay::OverlayState& chosen, const overlay::Rect& region);
    void poll_scroll(shell::Gui& gui);
    // Video recording (app_recording.cpp): the threads on the chosen region,
    // the bar in place of the main window; a failed start gives the reserved
    // name back and says why.
    void start_video_recording(shell::Gui& gui, const overlay::OverlayState& chosen, const overlay::Rect& region);
    // Every frame: a recording that ended by itself is stopped, a saved one reported.
    void advance_recording(shell::Gui& gui);

    // ---- Guide recording (app_guide_recording.cpp).
    // Starts recording the region chosen on `chosen`'s monitor; a failed
    // start brings the main window back and says why.
    void start_guide_recording(shell::Gui& gui, const overlay::OverlayState& chosen, const overlay::Rect& region);
    // Ends the recording (the bar's Stop and Discard, the Guide command): the
    // frame and the bar go, and the next logic pass opens the guide.
    void stop_guide_recording(shell::Gui& gui, bool discard);
    // Every frame: the bar kept moving, a finished recording opened as a guide.
    void advance_guide_recording(shell::Gui& gui);
    // The frame around the region and the bar, while a guide is recorded.
    void ui_guide_recording(shell::Gui& gui);
    // At quit: a guide being recorded, or recorded and not yet opened, is saved.
    void save_recorded_guide_before_exit();
    // ---- Videos in the player (app_player.cpp).
    // Opens a video in the player, the open item saved first; one the player
    // cannot show goes to the desktop's own player and the open item stays.
    // The error: the open item could not be saved, so it stays open and the
    // video is not opened; the caller says so.
    Result<void> open_video(const std::filesystem::path& path);
    // What the player's panel asked for this frame.
    void apply_player_outcome(player::PanelOutcome outcome);

    // ---- Guides (app_guide.cpp).
    // Opens an editable guide file as a new guide of the save folder, on the
    // guide opening's worker; files handed over meanwhile wait their turn.
    // The notice says how far it is and how it went.
    void open_guide_file(const std::filesystem::path& path);
    // Every frame: the opening's progress, and the guide once it is saved.
    void take_guide_opening();
    // Close and Quit stop the opening (and drop the files waiting); it
    // removes what it wrote. True when one was running.
    bool cancel_guide_opening();
    // The editable guide file being written on its worker: its progress and
    // end every frame; Close and Quit stop it, leaving no file. True when one was running.
    void take_guide_export();
    bool cancel_guide_export();
    // The Open Guide command's dialog; the chosen file is opened in a later frame.
    void ask_for_guide_file();

    // ---- The save dialogs and the folder picker (app_dialogs.cpp). One
    // dialog at a time: while one is open, asking again does nothing. The
    // answer is taken on a later frame and acted on only while the item it
    // was asked for is still open.
    bool desktop_dialog_open() const;
    // Asks `question` and, when the user goes ahead, deletes `items` (one alone: not a selection).
    void ask_before_deleting(platform::Question question, DeleteAsked asked);
    // An export of `picture` (the open picture or the guide's picture edit) or of `guide`.
    void ask_to_export_picture(editor::Editor& picture, const editor::SaveQuestion& question);
    void ask_to_export_guide(guide::editor::GuideEditor& guide, const guide::editor::ExportQuestion& question);
    // The Settings window's "Change…": the chosen folder becomes the capture
    // folder, saved, and the library lists it.
    void ask_for_save_folder();

    // ---- The picture editor (app_editor.cpp).
    // Makes the editor the open item after saving the one open now, with the
    // tool the user last chose. When that save fails the old item stays open,
    // the notice says why, and the error comes back.
    Result<void> open_in_editor(editor::Editor editor);
    // How a new picture went: `saved` fails only when it was saved at once and
    // that failed; `opened` fails when the open item could not be saved and stays.
    struct NewPicture {
        Result<void> saved;
        Result<void> opened;
    };
    // A new picture under its reserved name. Opened, it shows at once while the
    // save worker writes it, its end reported as any background save's. Not
    // asked to open, it is written by the save worker too, and a failure is
    // told as "Could not save capture: …" once known. Not opened because the
    // open item stays, it is saved before this returns. A failed save gives
    // its reserved name back.
    NewPicture store_new_picture(editor::Editor editor, bool open);
    // The saves of new captures not opened, once they end.
    void take_unopened_saves();
    // Waits for them until `deadline` (the steady clock).
    void wait_for_unopened_saves(std::chrono::steady_clock::time_point deadline);
    // Stores a picture as a new capture and opens it; false when it could not be saved.
    bool import_image(RgbaImage picture);
    void add_images_to_library(std::vector<RgbaImage> pictures);
    // A blank picture of the New Image size and background, stored and opened.
    void new_blank_canvas();
    // The New Image window while its flag is set (app_new_image.cpp).
    void new_image_window(shell::Gui& gui);
    // The New menu under the button just drawn; call it every frame after the button.
    void new_image_menu(shell::Gui& gui, const theme::Response& button);
    // Starts reading the clipboard picture's size for New (unless a read is
    // under way), and takes it in as the offered size once it has come.
    void read_clipboard_size();
    void take_clipboard_size();
    // The New Image fields as the size dialog edits them, and back.
    editor::NewImageSettings new_image_settings() const;
    void store_new_image_settings(const editor::NewImageSettings& settings);
    // A library picture, with its marks when its companions are whole: read
    // on a worker while "Opening {name}…" shows, and opened while idle.
    void open_library_picture(const std::filesystem::path& path);
    // Opens the library pictures whose workers are done, in their order.
    void take_opened_pictures();
    // A picture file handed to the program: decoded on the file opening
    // worker, then imported (after the open item is saved) while idle.
    void open_picture_file(const std::filesystem::path& path);
    // Imports the pictures of the files handed to the program as they arrive.
    void take_opened_files();
    // The open editor, or none.
    editor::Editor* open_editor();

    // ---- The library (app_library.cpp).
    // Lists the save folder afresh; previews of files no longer listed go.
    void refresh_library();
    // The path of the open item, or none.
    std::optional<std::filesystem::path> open_item_path() const;
    // Deletes one capture after asking; when it is the open item, that is
    // saved before the question and closed with it. The question does not
    // wait: the deletion comes with the answer, on a later frame.
    void confirm_and_delete_item(const library::LibraryItem& item);
    // Deletes the selected captures after asking once (one alone: as above).
    void delete_selected_items();
    // The Delete command: the selection, else the open item.
    void delete_command();
    void open_library_item(const library::LibraryItem& item);
    // Puts the selected pictures and recordings on the clipboard: one
    // picture is read and copied on the clipboard copy's worker, its notice
    // coming once it is done.
    void copy_selection(const std::vector<library::LibraryItem>& copyable);
    // The Open dialog; the chosen file is opened or imported in a later frame.
    void open_file_dialog();
    // The clipboard's pictures as new captures ("No image on the clipboard"
    // without), imported in the background.
    void paste_from_clipboard_into_library();

    // ---- Pasted and dropped pictures (app_import.cpp).
    // Starts reading `files` (none: the clipboard's) on the import worker;
    // while one import runs another is refused with a notice (false).
    bool start_picture_import(ImportTarget target, std::optional<std::vector<std::filesystem::path>> files,
                              std::string refusal_prefix, std::string empty_notice);
    // Every frame: the worker's messages, the progress notice, and the
    // pictures added once all have arrived.
    void take_import_messages();
    // Starts a clipboard copy after the one still running, if any (app_finish.cpp).
    void start_copy(CopyWork work);
    // Completes the copy's notice once it is done: the capture's once the
    // clipboard took its picture, a library picture's either way.
    void take_clipboard_copy();
    // At quit: waits for the running import until `deadline` and adds its
    // pictures; one still running then is dropped.
    void finish_picture_import_by(std::chrono::steady_clock::time_point deadline);

    // ---- Keeping work, ending.
    // Saves the open item when it has something to save; a failure is logged
    // and returned, and the item stays open.
    Result<void> autosave_open_item();
    // Ctrl+W and the Close command: the open item is saved and closed, or
    // stays open with "Could not save: …"; with nothing open the window hides.
    void close_open_item(shell::Gui& gui);
    // What the editor's menus asked for in this frame: a notice, text to
    // recognise, a resize or turn to start on its worker.
    void apply_menu_outcome(editor::MenuOutcome outcome);
    // Finishes what still runs: the open item, a recording's file, a guide
    // being recorded, exports. Blocks for bounded times.
    void finish_before_exit();
    // finish_before_exit, close, end the process with status 0.
    void quit(shell::Gui& gui);
    // The notice; replaces the one showing. Its kind is said where it is
    // made: something done, or a failure (anything asked for and not done).
    void set_notice(std::string text, NoticeKind kind);
    void set_status(std::string text) { set_notice(std::move(text), NoticeKind::Done); }
    void set_error(std::string text) { set_notice(std::move(text), NoticeKind::Failure); }
    // A notice handed up by an editor's outcome, with the kind it was made with.
    void set_notice(Notice notice) { set_notice(std::move(notice.text), notice.kind); }

    // ---- Global shortcuts (app_shortcuts.cpp).
    // Registers every shortcut afresh and writes them into the capture menu
    // items; returns the failures.
    std::vector<std::string> apply_shortcuts();
    void unregister_shortcuts();
    // The shortcuts as far as their keys work: one the desktop refused counts as none.
    config::Shortcuts working_shortcuts() const;
    // Stores, saves and registers one action's shortcut ("" for none) and says so.
    void set_shortcut(config::CaptureAction action, std::string text);
    void reset_shortcuts();
    void report_shortcut_result(std::vector<std::string> failures, std::string success);
    // After a change of keyboard layout changed which shortcuts' keys are
    // held: marks them so, and the capture menu items name only those that work.
    void follow_held_shortcut_keys();
    // While a shortcut is being recorded: this frame's key presses.
    void capture_shortcut_keys();

    // ---- Updates (app_updates.cpp).
    // Starts a check unless one runs; a manual one says how it went.
    void start_update_check(bool manual);
    void apply_update_report(update::CheckReport report);
    // "Update now": the download starts unless one runs; an update that
    // cannot be made in place opens the download page instead.
    void start_update_download();
    bool update_in_place() const;
    // The newer version known and how far its download is, put off or not;
    // none while no newer version is known.
    std::optional<UpdateView> update_offer() const;
    // What the banner shows this frame; none while it is hidden.
    std::optional<UpdateView> update_view() const;
    void apply_banner_action(shell::Gui& gui, BannerAction action);

    // ---- State. Plain fields, read and written on the main thread only.
    AppServices services;
    AppUpdates updates;
    config::Settings settings;
    OpenItem open_item;
    AppMode mode;
    std::optional<Toast> toast;
    // The current recognition's result, and the "Recognized text" window's record.
    Receiver<ocr::OcrResult> ocr_rx;
    OcrWindowState ocr_window_state;

    // Commands: the receiving end; senders come from command_sender().
    Receiver<AppCommand> command_rx;
    // Guide files chosen in the Open Guide dialog, sent from the desktop thread.
    Receiver<std::filesystem::path> chosen_guide_files;

    // Exports that outlived the player that started them; each player holds it too.
    std::shared_ptr<player::RunningExports> running_exports = std::make_shared<player::RunningExports>();

    // The library.
    Clock::Instant last_library_scan{};
    // The library strip's listing, tab, search, selection and previews.
    main_window::LibraryState library_state;
    // How far the open item's status bar and controls reached above the
    // library strip in the last frame: the notice rests above them.
    float item_bottom_reach = 0;
    // The guide whose marker's pulse was asked of the desktop, and the answer.
    const void* marker_pulse_asked_for = nullptr;
    bool marker_pulse = true;
    Sender<library::PreviewRequest> thumbnail_requests;
    Receiver<library::Preview> thumbnail_rx;
    // Files chosen in the Open dialog, sent from the desktop thread.
    Receiver<std::filesystem::path> chosen_open_files;
    // Guide pages the start's sweep wrote from their editable copies.
    Receiver<std::filesystem::path> pages_written_at_start;
    // The running import of pasted or dropped pictures.
    std::optional<PictureImport> picture_import;
    // The last clipboard copy (a capture's, a library picture's) while its worker runs.
    std::optional<ClipboardCopy> clipboard_copy;
    // The next full-screen capture's picture, made while the window vanishes.
    PictureReserve capture_reserve;
    // The next grab readied meanwhile (its shared memory touched on both sides).
    JoinHandle<void> grab_warm_up;
    JoinHandle<void> overlay_warm_up;  // the server reading a new overlay's back buffer
    // How far making the first overlay ahead of any capture got.
    enum class OverlayAhead { Waiting, TextureMade, Made };
    OverlayAhead overlay_ahead = OverlayAhead::Waiting;
    // Picture files handed to the program, decoded one at a time.
    FileOpening files_to_open;
    // Library pictures being read with their marks, in the order asked for.
    std::deque<editor::PictureOpening> picture_openings;
    // The guide being opened (a guide file, or a guide of the library), and
    // the ones handed over meanwhile.
    std::unique_ptr<guide::editor::GuideOpening> guide_opening;
    std::deque<std::filesystem::path> guide_files_waiting;
    std::unique_ptr<guide::editor::GuideFileExport> guide_export;
    // New captures not opened, while the save worker writes them.
    std::vector<editor::Editor> unopened_saves;

    // Logic passes since the recording started, up to the one that lets its first grab go.
    std::uint8_t frames_since_recording_start = 0;

    // The main window.
    WindowState window_state = WindowState::Normal;
    bool keep_hidden = false;
    RepaintKeepalive repaint_keepalive;
    SizeWatch size_watch;
    bool first_frame_sized = false;
    Vec2 min_window_size{};
    std::optional<Rect> saved_outer_rect;
    std::optional<Rect> saved_inner_rect;
    ZoomLock zoom_lock;

    // Secondary windows.
    // The Settings window: whether it shows, and its tab.
    SettingsWindowState settings_window;
    bool about_open = false;
    // What the desktop lacks (app_permissions.cpp): the list, the set-up window, the prompt.
    PermissionsState permissions;
    std::unique_ptr<platform::PermissionWatch> permission_watch;
    bool first_run_open = false;
    bool new_image_dialog_open = false;

    // The frame around the region being recorded, while there is one.
    std::optional<RecordingFrame> recording_frame;

    // The tray, the menu bar and the global shortcuts.
    ShortcutRegistry shortcut_registry;
    TrayAndMenus tray_and_menus;
    std::optional<config::CaptureAction> recording_shortcut;
    // The main window asked to hold the keyboard for the recording row.
    bool keyboard_held_for_shortcut = false;
    // Why there is no hot-key facility, while there is none.
    std::string shortcuts_unavailable_cause;

    // The New Image window's request: its size in pixels (16..8000 each), the
    // keep-ratio lock with the size whose proportions it keeps, the background.
    NewImageSize new_image_size{1280, 800};
    bool new_image_keep_ratio = false;
    NewImageSize new_image_ratio_base{1280, 800};
    std::uint8_t new_image_background = 0;
    // The clipboard picture's size being read for New, or read last.
    std::unique_ptr<ClipboardSizeRead> clipboard_size_read;

private:
    // Makes the editor the open item with the tool the user last chose; what was open is dropped.
    void show_in_editor(editor::Editor editor);
    // Construction steps (app_shortcuts.cpp).
    void start_tray_and_shortcuts();
    void register_shortcuts_at_startup();
    // The notice, also in the log at debug level.
    void set_shortcut_notice(std::string text, NoticeKind kind);

    // Logic pass steps, in their order.
    void keep_repainting(shell::Gui& gui);
    void drain_commands(shell::Gui& gui);
    void open_new_image_dialog(shell::Gui& gui);
    // Acts on one command (Quit does not come back).
    void handle_command(shell::Gui& gui, AppCommand command);
    void take_previews(shell::Gui& gui);
    // Files handed to the program (command line, second launch), taken while idle.
    void take_open_requests(shell::Gui& gui);
    void take_chosen_guide_files();
    // The answers of the save dialog and the folder picker, once given.
    void take_dialog_answers();
    void ask_where_to_save(SaveAsked asked, std::string title, const editor::SaveQuestion& question);
    void finish_save(const SaveAsked& asked, const std::optional<std::filesystem::path>& chosen);
    // The picture editor open now (alone, or in the guide's picture edit) that `item` names.
    editor::Editor* picture_asked_for(const DialogItem& item);
    // The deletion the user went ahead with (app_library.cpp).
    void delete_one(const library::LibraryItem& item);
    void delete_several(const std::vector<library::LibraryItem>& items);
    // Exports that finished after their player closed: their notices.
    void collect_exports();
    void hide_on_close_request(shell::Gui& gui);
    void rescan_library_when_due(shell::Gui& gui);
    // Watches the folder that is listed: a new one from the start, the
    // same one with the changes it saw taken, as the listing shows them.
    void follow_capture_folder();
    // A pending capture's countdown, and its grab at the deadline.
    void advance_capture(shell::Gui& gui);
    // The grab of the monitor under the cursor readied on workers while the
    // main window vanishes: its memory, and for a still picture (`picture`)
    // the memory the picture is copied into. `done` is woken once the memory
    // is ready.
    void ready_grab(capture::Point cursor, bool picture, Waker done = {});
    // The overlay's window and picture texture for the monitor under the
    // cursor, when there are none yet: the first made ahead of any capture
    // (make_overlay_ahead), another monitor's while the main window vanishes
    // before the grab.
    void prepare_overlay(shell::Gui& gui, capture::Point cursor, bool full_screen);
    // The overlay of the monitor under the pointer and its grab's memory,
    // made once start-up's own work is done and nothing else runs: made at
    // the first shortcut, the screen-sized texture, window and shared memory
    // took longer than the main window takes to vanish, and the first
    // overlay came late.
    void make_overlay_ahead(shell::Gui& gui);
    void fire_capture(shell::Gui& gui, const capture::PendingCapture& pending);

    // The picture editor's keys, background save and remembered tool, every frame it is open.
    void editor_upkeep(shell::Gui& gui);
    // ---- The open guide in the main window (app_guide_window.cpp).
    guide::editor::GuideEditor* open_guide_editor();
    // Its steps list, side panel, status line, step view and top-bar boxes;
    // what they hand back is appended to `outcomes`.
    void guide_panels(shell::Gui& gui, guide::editor::GuideEditor& guide, main_window::OpenItemPanels& panels,
                      std::vector<guide::editor::PanelOutcome>& outcomes);
    // After its panels: decoded pictures, the picture edit's resize or turn,
    // its keys, the background save and the autosave.
    void guide_upkeep(shell::Gui& gui, std::vector<guide::editor::PanelOutcome>& outcomes);
    void apply_guide_outcome(guide::editor::PanelOutcome outcome);
    // A guide file's guide, saved: it becomes the open item (app_guide.cpp).
    void open_saved_guide(std::unique_ptr<guide::editor::GuideEditor> guide);
    // The guide an opening brought becomes the open item, once what is open
    // is saved; the error of that save when it failed (and it stays open).
    Result<void> show_opened_guide(std::unique_ptr<guide::editor::GuideEditor> guide);
    // The next guide handed over while another was being opened.
    void open_next_waiting_guide();
    // Whether the open guide's marker pulses: the desktop's setting, asked
    // once per opened guide (the answer comes from the desktop thread).
    bool guide_marker_pulses(const guide::editor::GuideEditor& guide);
    void remember_editor_tool(editor::Tool tool);
    // The clipboard's pictures, read on the import worker, into the picture
    // `target` names; with `copied_mark_first` (Ctrl+V), a mark copied there
    // pastes as a mark while the clipboard still holds its picture.
    void paste_pictures(ImportTarget target, bool copied_mark_first = false);

    // The updater (app_updates.cpp): its logic steps, in their order.
    void start_updater();
    void update_steps(shell::Gui& gui);
    void poll_update_download();
    void install_pending_update(shell::Gui& gui);
    void end_update_download();
    void open_download_page();
    // The banner under the top bar, while it shows.
    std::optional<main_window::FrameStrip> update_strip(shell::Gui& gui, BannerAction& asked);

    // UI pass parts.
    void ui_by_state(shell::Gui& gui);
    void size_first_frame(shell::Gui& gui);
    // While a Settings row records (app_shortcuts.cpp): the main window holds
    // the keyboard, so that a combination another program has grabbed reaches
    // the recording too; let go as soon as the recording ends.
    void hold_keyboard_for_shortcut(shell::Gui& gui);
    // What the desktop lacks (app_permissions.cpp): the list as the desktop
    // gives it now, the start-up step, and each frame's steps before the
    // main window; the set-up and About windows after it.
    PermissionList check_permissions() const;
    void start_permission_watch();
    void permission_steps(shell::Gui& gui);
    void permissions_window(shell::Gui& gui);
    // The strips under the main window's top bar this frame: what the desktop
    // lacks, then the update banner (whose choice lands in `banner`).
    std::vector<main_window::FrameStrip> frame_strips(shell::Gui& gui, BannerAction& banner);
    void about_window(shell::Gui& gui);
    void draw_notice(shell::Gui& gui);
    // The main window's insides (app_main_window.cpp).
    void ui_main_window(shell::Gui& gui);
    // The selection overlays, one window per monitor.
    void ui_selecting(shell::Gui& gui);
    // The recording bar in the main window, and the frame's strips.
    void ui_recording(shell::Gui& gui);
    // The open item's panels; what its menus asked for lands in `menus`, what the player asked for in `played`.
    main_window::OpenItemPanels open_item_panels(shell::Gui& gui, editor::MenuOutcome& menus,
                                                 player::PanelOutcome& played,
                                                 std::vector<guide::editor::PanelOutcome>& guide_outcomes);
    void start_capture(shell::Gui& gui, config::CaptureAction action);
    // Ctrl+N, O, D and W.
    void main_window_keys(shell::Gui& gui);
    // Ctrl+V while nothing is open and no text field has the keyboard.
    void paste_into_library();
    // Pictures dropped on the window: imported, or pasted into the open picture.
    void take_dropped_files(shell::Gui& gui);

    // The library's parts of a frame (app_library.cpp).
    void apply_library_requests(main_window::LibraryRequests requests);
    // A video or an animation from the library; an open item that cannot be
    // saved stays open, and "Couldn't save …" says why.
    void open_library_video(const std::filesystem::path& path);
    // A guide of the library, read from its editable copy on the guide
    // opening's worker (after what is open is saved); a page whose copy
    // cannot be read goes to the desktop.
    void open_library_guide(const std::filesystem::path& page);
    // Another library item was chosen: a library guide still being read
    // (or waiting to be) is not opened after all.
    void drop_library_guide_opening();
    // Reads a library picture and puts it on the clipboard, on the clipboard copy's worker.
    void start_picture_file_copy(const std::filesystem::path& path);
    void take_chosen_open_files();
    // Guides whose pages the start's sweep wrote join the library.
    void take_pages_written_at_start();
    // A file dialog of the main window, starting in the capture folder.
    platform::FileDialog file_dialog(std::string title, platform::FileFilter filter) const;
    // Hands `file` to the desktop; a failure comes back as a notice.
    // `also` follows the desktop's failure in its notice, when it fails.
    void hand_to_desktop(DesktopAction action, const std::filesystem::path& file, std::string also = {});
    void take_desktop_failures();

    // The import's steps (app_import.cpp). True when the message ended it.
    bool apply_import_message(ImportMessage message);
    void add_imported_pictures(const PictureImport& done, import_message::Finished finished);
    // The copied mark pasted again when the clipboard still holds its picture.
    bool paste_copied_mark(const PictureImport& done, const import_message::Finished& finished);
    // Pictures the worker stored in the library: the last one opens.
    void open_stored_pictures(std::size_t total, import_message::Finished finished);
    // The picture the running paste lands in while it is still open; none
    // for the library.
    editor::Editor* paste_destination(const PictureImport& import);
    void end_picture_import_without_result();
    // Cancels the running import without waiting for its worker.
    void drop_picture_import();
    // Cancels the running import and waits for every import worker.
    void join_picture_imports();
    // Waits for the clipboard copy: the desktop thread must outlive it.
    void join_clipboard_copy();

    Sender<AppCommand> command_tx_;
    // Import workers whose pictures are no longer wanted, joined when they end.
    std::vector<JoinHandle<void>> abandoned_imports_;
    // The main window's X window, which the file dialogs belong to.
    std::uint64_t main_window_id_ = 0;
    Sender<std::filesystem::path> chosen_open_files_tx_;
    // Notices of files the desktop could not take, sent from the desktop thread.
    Receiver<std::string> desktop_failures_;
    Sender<std::string> desktop_failures_tx_;
    JoinHandle<void> library_loader_;
    std::unique_ptr<library::FolderWatch> capture_folder_watch_;
    Sender<std::filesystem::path> chosen_guide_files_tx_;
    // The save dialog open now, and whether the folder picker is; their
    // answers, sent from the desktop thread.
    std::optional<SaveAsked> save_asked_;
    bool folder_asked_ = false;
    std::optional<DeleteAsked> delete_asked_;
    Sender<bool> delete_answers_tx_;
    Receiver<bool> delete_answers_;
    Sender<std::optional<std::filesystem::path>> save_answers_tx_;
    Receiver<std::optional<std::filesystem::path>> save_answers_;
    Sender<std::optional<std::filesystem::path>> folder_answers_tx_;
    Receiver<std::optional<std::filesystem::path>> folder_answers_;
    shell::Context context_;
    // The main window's textures: their size limit decides which videos the player takes.
    shell::Textures* textures_ = nullptr;
};

// What was done, with the open item that stays open because it could not be
// saved: "{done} (Could not save the open item: {error with its causes})".
std::string kept_open_notice(std::string_view done, const Error& unsaved);

// The notice when the desktop could not do it: "Could not open {name}: {cause}"
// or "Could not show {name} in its folder: {cause}".
std::string desktop_failure_notice(DesktopAction action, const std::filesystem::path& file, std::string_view cause);

// The built-in fonts with the families, sizes and styles the main window's
// frames use, asked for so that the atlas is built with them before the
// first frame (the application object registers the same fonts again, which
// changes nothing).
void prepare_fonts(shell::Fonts& fonts);
// The pairs the idle main window and the first capture's overlay draw with,
// whatever the library holds: the atlas the first frame waits for holds
// these alone, with fewer characters (the rest follow from a worker).
std::vector<std::pair<std::string, float>> first_frame_fonts();

// True when a rescan of the library is due: more than 5 s after the last
// one, only while the main window is in its normal state.
bool library_rescan_due(Clock::Instant last, Clock::Instant now, WindowState state);
// How long after `now` the next rescan falls due, the window being shown.
std::chrono::milliseconds library_rescan_wait(Clock::Instant last, Clock::Instant now);

}  // namespace kivo::app
