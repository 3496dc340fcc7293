#pragma once
// The application object over a headless toolkit: a fake viewport host that
// records the commands sent to the main window and reports what a test says,
// a fake clock, and services that touch nothing outside the test's folder.

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "app/app.hpp"
#include "core/clock.hpp"
#include "shell/gui.hpp"
#include "shell/headless.hpp"
#include "test_support/process.hpp"
#include "test_support/temp_dir.hpp"

namespace kivo::app::testing {

class FakeHost final : public shell::ViewportHost {
public:
    void show(shell::ViewportId id, const shell::ViewportOptions& options, const std::function<void()>& draw) override {
        shown.emplace_back(id, options);
        draw();
    }
    void command(shell::ViewportId id, shell::ViewportCommand c) override {
        if (id == shell::kMainViewport) commands.push_back(std::move(c));
    }
    void prepare(shell::ViewportId id, const shell::ViewportOptions& options) override {
        prepared.emplace_back(id, options);
    }
    std::optional<shell::ViewportInfo> info(shell::ViewportId id) const override {
        if (id == shell::kMainViewport) return main;
        // A window made ahead is there, hidden, where it was asked to be.
        for (const auto& [made, options] : prepared) {
            if (made != id) continue;
            shell::ViewportInfo info;
            info.inner_position = options.position.value_or(ImVec2(0, 0));
            info.inner_size = options.inner_size.value_or(ImVec2(0, 0));
            info.visible = false;
            return info;
        }
        return std::nullopt;
    }
    void cancel_close(shell::ViewportId) override {
        ++cancelled_closes;
        if (main) main->close_requested = false;
    }
    std::vector<std::filesystem::path> dropped_files(shell::ViewportId id) const override {
        return id == shell::kMainViewport ? dropped : std::vector<std::filesystem::path>{};
    }

    // Commands of one kind sent so far, in order.
    template <typename T>
    std::vector<T> sent() const {
        std::vector<T> found;
        for (const auto& c : commands) {
            if (auto* v = std::get_if<T>(&c)) found.push_back(*v);
        }
        return found;
    }

    std::optional<shell::ViewportInfo> main;
    std::vector<std::filesystem::path> dropped;  // on the main window, every frame until cleared
    std::vector<shell::ViewportCommand> commands;
    // Every extra viewport shown, in order.
    std::vector<std::pair<shell::ViewportId, shell::ViewportOptions>> shown;
    // Every viewport made ahead, in order.
    std::vector<std::pair<shell::ViewportId, shell::ViewportOptions>> prepared;
    int cancelled_closes = 0;
};

// Holds the picture import worker before each decode while it is shut, so a
// test can see frames run while a picture is being read.
class DecodeGate {
public:
    void shut() { let_through(0); }
    void open() { let_through(kOpen); }
    // The next `count` decodes pass, then the gate is shut.
    void let_through(std::size_t count) {
        std::lock_guard lock(mutex_);
        passes_ = count;
        changed_.notify_all();
    }
    // On the worker: waits while shut.
    void pass() {
        std::unique_lock lock(mutex_);
        ++waiting_;
        changed_.wait(lock, [this] { return passes_ > 0; });
        --waiting_;
        if (passes_ != kOpen) --passes_;
        ++passed_;
    }
    // A worker waits at the gate now, after `passed` decodes went through.
    bool holding(std::size_t passed) {
        std::lock_guard lock(mutex_);
        return waiting_ > 0 && passed_ == passed;
    }
    std::size_t passed() {
        std::lock_guard lock(mutex_);
        return passed_;
    }

private:
    static constexpr std::size_t kOpen = SIZE_MAX;
    std::mutex mutex_;
    std::condition_variable changed_;
    std::size_t passes_ = kOpen;
    std::size_t waiting_ = 0;
    std::size_t passed_ = 0;
};

// A video open in the player, its thread stood in for by nothing: commands go
// nowhere and the slot stays as made.
inline open::Player player_item(const std::filesystem::path& path,
                                std::shared_ptr<player::RunningExports> running_exports = nullptr) {
    auto p = std::make_unique<player::Player>();
    p->path = path;
    p->slot = std::make_shared<player::FrameSlot>();
    p->running_exports = std::move(running_exports);
    // No playback thread listens: what the panel tells it goes nowhere.
    p->commands = channel<player::PlayerCommand>().sender;
    return open::Player{std::move(p)};
}

// What the desktop offers, as the test says; every check counted.
struct FakePermissions {
    PermissionList list;
    bool settled = true;
    std::vector<bool> hotkeys_connected;  // what each check was told
};

class FakePermissionWatch final : public platform::PermissionWatch {
public:
    explicit FakePermissionWatch(std::shared_ptr<FakePermissions> facts) : facts_(std::move(facts)) {}
    bool settled() const override { return facts_->settled; }
    platform::TrayFacts tray() const override { return {}; }
    std::optional<platform::XServerFacts> server() const override { return std::nullopt; }
    std::vector<platform::Permission> check(bool hotkeys_connected) const override {
        facts_->hotkeys_connected.push_back(hotkeys_connected);
        return facts_->list;
    }

private:
    std::shared_ptr<FakePermissions> facts_;
};

// The (family, size) pairs the fonts still wait for, as "family size; ...".
inline std::string waiting_fonts(const shell::Fonts& fonts) {
    std::string text;
    for (const auto& [family, size] : fonts.waiting()) text += family + " " + std::to_string(size) + "; ";
    return text;
}

class AppFixture {
public:
    // `display` is the main window's inner size in points.
    explicit AppFixture(ImVec2 display = ImVec2(1360, 840)) : headless(display) {
        set_clock(clock);
        headless.gui().attach(&host);
        shell::ViewportInfo info;
        info.inner_position = ImVec2(100, 80);
        info.inner_size = display;
        info.outer_position = ImVec2(100, 50);
        info.outer_size = ImVec2(display.x, display.y + 30);
        info.visible = true;
        info.monitor_size = ImVec2(1920, 1080);
        host.main = info;
        app = std::make_unique<App>(headless.gui(), services());
    }
    ~AppFixture() {
        decode_gate->open();  // an import worker still reading ends with the application
        app.reset();
        headless.gui().attach(nullptr);
        set_clock(nullptr);
    }

    // Answers the `index`th dialog shown, from another thread as the desktop does.
    void answer_dialog(std::size_t index, std::optional<std::filesystem::path> chosen) {
        auto& dialog = dialogs.at(index);  // out of range: the test fails with the throw
        std::thread([&] { dialog.answer(chosen); }).join();
    }

    // One frame: the logic pass, then the UI pass.
    ImDrawData* frame() { return headless.frame(pass()); }
    // Frames until `done` holds (false when it never does), as a worker's
    // result is taken in a frame after it ended.
    bool frames_until(const std::function<bool()>& done) {
        return test_support::wait_until([&] {
            frame();
            return done();
        });
    }
    // A library picture opened as a click on its tile opens it: read on its
    // worker, then taken in a frame.
    void open_library_picture(const std::filesystem::path& path) {
        app->open_library_picture(path);
        (void)frames_until([&] { return app->picture_openings.empty(); });
    }
    // A press and release at `at`; what the release frame drew.
    ImDrawData* click(ImVec2 at) { return headless.click(at, pass()); }
    // One frame with `key` going down while `held` are held, then one with
    // it and them up.
    void press(shell::Key key, shell::Modifiers held = {}) {
        ImGuiIO& io = headless.io();
        io.KeyCtrl = held.ctrl;
        io.KeyShift = held.shift;
        io.KeyAlt = held.alt;
        io.KeySuper = held.super;
        headless.set_key(key, true);
        frame();
        headless.set_key(key, false);
        io.KeyCtrl = io.KeyShift = io.KeyAlt = io.KeySuper = false;
        frame();
    }
    // The application's passes of one frame, as the frame loop runs them.
    std::function<void(shell::Gui&)> pass() {
        return [this](shell::Gui& gui) {
            app->logic(gui);
            app->ui(gui);
        };
    }

    AppServices services() {
        AppServices s;
        s.load_settings = [this] {
            config::Settings settings = config::default_settings();
            settings.save_dir = folder.path() / "Kivo";
            return settings;
        };
        s.save_settings = [this](const config::Settings& settings) { saved_settings.push_back(settings); };
        s.clipboard_picture_size = [this](const platform::TransferStop&) -> std::optional<PictureSize> {
            note_clipboard_read();
            if (!clipboard) return std::nullopt;
            return PictureSize{clipboard->width, clipboard->height};
        };
        s.set_launch_at_login = [this](bool on) { launch_at_login.push_back(on); };
        s.start_part_file_sweep = [this](const std::filesystem::path& f, Sender<std::filesystem::path>, Waker) {
            swept.push_back(f);
        };
        // The real one never returns; here the test sees the status instead.
        s.end_process = [this](int status) { exit_statuses.push_back(status); };
        // Answered at once from `answers` (the answer is taken on the next
        // frame), unless the test holds the answer back (held_answers).
        s.confirm = [this](const platform::Question& question, platform::QuestionAnswer answered) {
            questions.emplace_back(question.title, question.description);
            accept_buttons.push_back(question.accept);
            if (hold_answers) {
                held_answers.push_back(std::move(answered));
                return;
            }
            bool answer = false;
            if (!answers.empty()) {
                answer = answers.front();
                answers.erase(answers.begin());
            }
            answered(answer);
        };
        // The dialogs show and wait: the test gives each its answer (answer_dialog).
        s.choose_file_to_save = [this](platform::FileDialog dialog, std::string name, platform::DialogAnswer chosen) {
            dialogs.push_back({std::move(dialog), std::move(name), {}, std::move(chosen)});
        };
        s.choose_folder = [this](const std::filesystem::path& start, platform::DialogAnswer chosen) {
            ShownDialog shown;
            shown.start = start;
            shown.answer = std::move(chosen);
            dialogs.push_back(std::move(shown));
        };
        s.desktop = false;
        s.watch_permissions = [facts = permissions] { return std::make_unique<FakePermissionWatch>(facts); };
        s.restart = [this] { ++restarts; };
        s.copy_text = [this](std::string_view text) -> Result<void> {
            if (refuse_copy) return fail("the clipboard is busy");
            copied_text.emplace_back(text);
            return {};
        };
        s.start_ocr = [this](ocr::OcrJob job) { ocr_jobs.push_back(std::move(job)); };
        s.start_scroll = [this](scroll::ScrollJob job) { scroll_jobs.push_back(std::move(job)); };
        // The desktop takes a file unless `desktop_refuses` holds a cause; the
        // refusal comes from another thread, as the desktop thread's does.
        const auto hand = [this](DesktopAction action) {
            return [this, action](const std::filesystem::path& file, platform::OpenFailed failed) {
                handed.emplace_back(action, file);
                if (desktop_refuses) std::thread([failed, cause = *desktop_refuses] { failed(cause); }).join();
            };
        };
        s.open_with_default_app = hand(DesktopAction::Open);
        s.show_in_folder = hand(DesktopAction::ShowInFolder);
        // The import worker reads what the test put on the clipboard, through the gate.
        s.import_sources.clipboard_files = [this](const platform::TransferStop&) {
            note_clipboard_read();
            return clipboard_files;
        };
        s.import_sources.clipboard_bitmap = [this](const auto&, const auto&) -> Result<std::optional<RgbaImage>> {
            note_clipboard_read();
            return clipboard;
        };
        s.import_sources.decode = [gate = decode_gate](const PictureFile& file, DecodeBudget& budget) {
            gate->pass();
            return decode_picture_file(file, budget);
        };
        return s;
    }

    // On whichever thread reads the clipboard's pictures.
    void note_clipboard_read() {
        ++clipboard_reads;
        if (std::this_thread::get_id() == ui_thread) ++clipboard_reads_on_ui_thread;
    }

    test_support::TempDir folder;
    const std::thread::id ui_thread = std::this_thread::get_id();
    std::atomic<int> clipboard_reads{0};
    std::atomic<int> clipboard_reads_on_ui_thread{0};
    std::shared_ptr<FakeClock> clock = std::make_shared<FakeClock>(Clock::WallTime{} + std::chrono::hours(500'000));
    shell::HeadlessGui headless;
    FakeHost host;
    std::vector<bool> launch_at_login;
    std::vector<config::Settings> saved_settings;
    std::vector<std::filesystem::path> swept;
    std::vector<int> exit_statuses;
    std::shared_ptr<FakePermissions> permissions = std::make_shared<FakePermissions>();
    int restarts = 0;
    std::optional<RgbaImage> clipboard;
    // Copied files, as the import worker finds them on the clipboard.
    std::vector<std::filesystem::path> clipboard_files;
    std::shared_ptr<DecodeGate> decode_gate = std::make_shared<DecodeGate>();
    // The questions asked, and the answers to give in turn (none left: Cancel).
    std::vector<std::pair<std::string, std::string>> questions;
    std::vector<std::string> accept_buttons;  // the label of each question's go-ahead button
    std::vector<bool> answers;
    bool hold_answers = false;
    std::vector<platform::QuestionAnswer> held_answers;
    std::vector<std::string> copied_text;
    bool refuse_copy = false;
    std::vector<ocr::OcrJob> ocr_jobs;
    std::vector<scroll::ScrollJob> scroll_jobs;
    std::vector<std::pair<DesktopAction, std::filesystem::path>> handed;
    std::optional<std::string> desktop_refuses;
    // The save dialogs and folder pickers shown, in order, with their answer.
    struct ShownDialog {
        platform::FileDialog dialog;  // a save dialog's title and filter
        std::string suggested_name;
        std::filesystem::path start;  // a folder picker's first folder
        platform::DialogAnswer answer;
    };
    std::vector<ShownDialog> dialogs;
    std::unique_ptr<App> app;

    // Whether the notice showing wears the failure style.
    bool notice_failed() const { return app->toast && app->toast->kind == NoticeKind::Failure; }
};

}  // namespace kivo::app::testing
