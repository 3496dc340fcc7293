// A guide recording in the application over a fake desktop: the start on a
// chosen region, steps made by events the test sends, and every way the
// recording ends: Stop, Discard, the Guide command, no steps, and quit.

#include <gtest/gtest.h>

#include <fstream>
#include <sstream>

#include "fake_shell.hpp"
#include "guide/editable_copy.hpp"
#include "guide/guide_file.hpp"
#include "guide/recorder/fake_desktop.hpp"
#include "guide_window_checks.hpp"
#include "test_support/log_capture.hpp"
#include "test_support/process.hpp"
#include "title_tray.hpp"

namespace kivo::app {
namespace {

namespace fs = std::filesystem;
using guide::InputEvent;
using guide::MouseInput;

// The mouse and keyboard as the test drives them: while watched, what the
// test sends reaches the recorder; the watch's end closes the channel.
struct FakeInput {
    // Guards the fields below, since the test and whoever starts or ends the watch may be on
    // different threads.
    std::mutex mutex;
    // Holds a value exactly while a watch is running: watch_input fills it and the end of
    // FakeWatch empties it.
    std::optional<Sender<InputEvent>> sender;
    std::optional<std::string> refusal;  // the cause when the watch cannot start
    // Counts attempts, the refused ones included.
    int watches = 0;

    // False when nothing is watching or the channel does not take the event, so a test can assert
    // that its input was delivered.
    bool send(InputEvent event) {
        std::lock_guard lock(mutex);
        return sender && sender->send(std::move(event));
    }
    bool watching() {
        std::lock_guard lock(mutex);
        return sender.has_value();
    }
};

// Ties the watch to an object's lifetime: destroying it is what ends the watch. It shares
// ownership of the FakeInput, so the lock in the destructor is valid even if the test's own
// reference has gone.
class FakeWatch final : public InputWatch {
public:
    explicit FakeWatch(std::shared_ptr<FakeInput> input) : input_(std::move(input)) {}
    ~FakeWatch() override {
        std::lock_guard lock(input_->mutex);
        input_->sender.reset();
    }

private:
    std::shared_ptr<FakeInput> input_;
};

// The place of the only monitor the fake desktop has; a shot taken anywhere else names a screen
// that cannot be found.
constexpr capture::Point kOrigin{0, 0};

// Builds the application over a fake input and a fake desktop. A test goes through choose(),
// click() and stop(), then a frame, and looks at the mode, the notice and the guides in the save
// folder.
class GuideRecordingApp : public ::testing::Test, public testing::AppFixture {
protected:
    // The base fixture has already made an App, so it is replaced by one with the two recording
    // services swapped. The input and desktop members are declared further down but are
    // initialised before this body runs.
    GuideRecordingApp() {
        AppServices s = services();
        // The lambda copies the shared pointer, so the service does not depend on the fixture
        // object itself.
        s.watch_input = [input = input](Sender<InputEvent> events) -> Result<std::unique_ptr<InputWatch>> {
            std::lock_guard lock(input->mutex);
            ++input->watches;
            // The attempt is counted first, then refused. The context goes in front of the cause,
            // giving "couldn't watch the mouse and keyboard: no RECORD extension".
            if (input->refusal) return fail(Error(*input->refusal).context("couldn't watch the mouse and keyboard"));
            input->sender = std::move(events);
            return std::make_unique<FakeWatch>(input);
        };
        s.recorder_screen = [desktop = desktop] { return desktop; };
        // The old App is destroyed before the new one is made, so two never use the same Gui at
        // once.
        app.reset();
        app = std::make_unique<App>(headless.gui(), std::move(s));
        frame();
    }

    // The region chosen on the fake monitor at `monitor`'s origin.
    void choose(overlay::Rect region, capture::Point monitor = kOrigin) {
        // The pixels do not matter here; the position and size tell the application which monitor
        // the region belongs to.
        capture::MonitorShot shot;
        shot.image = BgrxImage::from_rgba(RgbaImage::filled(1920, 1080));
        shot.x = monitor.x;
        shot.y = monitor.y;
        shot.width = 1920;
        shot.height = 1080;
        const overlay::OverlayState chosen(std::move(shot), CaptureKind::Guide);
        app->window_state = WindowState::Overlay;
        // Starting needs a Gui in the middle of a frame, so the call is made from inside one.
        headless.frame([&](shell::Gui& gui) { app->start_selected_capture(gui, chosen, region); });
    }
    // Null when no recording is running. The session belongs to the mode, so ask again after
    // anything that may change the mode instead of keeping the pointer.
    GuideRecordingSession* recording() {
        auto* m = std::get_if<mode::GuideRecording>(&app->mode);
        return m ? m->session.get() : nullptr;
    }
    // Clicks at `x`, `y` and waits until the step is counted.
    void click(double x, double y) {
        // A failed ASSERT leaves only this helper, not the calling test.
        ASSERT_TRUE(recording());
        // Read before sending, since the step may be counted on another thread straight after.
        // Waiting for each step keeps the steps in the order of the calls.
        const std::size_t before = recording()->step_count();
        ASSERT_TRUE(input->send(MouseInput{x, y, 0}));
        ASSERT_TRUE(test_support::wait_until([&] { return recording()->step_count() == before + 1; }));
    }
    void stop(bool discard) {
        headless.frame([&](shell::Gui& gui) { app->stop_guide_recording(gui, discard); });
    }
    guide::editor::GuideEditor* open_guide() {
        auto* item = std::get_if<open::GuideEditor>(&app->open_item);
        return item ? item->editor.get() : nullptr;
    }
    std::string notice() const { return app->toast ? app->toast->text : ""; }
    // The guides written in the save folder: their stored records.
    std::vector<guide::GuideFile> saved_guides() {
        std::vector<guide::GuideFile> found;
        for (const auto& entry : fs::directory_iterator(app->settings.save_dir)) {
            // An .html file of zero bytes is no written guide and is passed over.
            if (entry.path().extension() != ".html" || fs::file_size(entry.path()) == 0) continue;
            // The steps are read from the editable copy kept for the page, not from the page
            // itself. A missing guide.json gives empty text, which fails to parse and is reported
            // with the page's path.
            std::ifstream in(guide::editable_copy_dir(entry.path()) / "guide.json");
            std::stringstream text;
            text << in.rdbuf();
            auto file = guide::GuideFile::from_json(text.str());
            EXPECT_TRUE(file) << entry.path();
            if (file) found.push_back(std::move(*file));
        }
        return found;
    }
    // A folder that was never created counts as empty. The test for existence comes first because
    // is_empty throws on a missing path.
    bool save_folder_empty() { return !fs::exists(app->settings.save_dir) || fs::is_empty(app->settings.save_dir); }

    // Shared with the services, so the test can still send events and look at the watch after the
    // application has let go of its side.
    std::shared_ptr<FakeInput> input = std::make_shared<FakeInput>();
    std::shared_ptr<guide::test::FakeDesktop> desktop =
        std::make_shared<guide::test::FakeDesktop>(clock, kOrigin, 1920, 1080);
};

TEST_F(GuideRecordingApp, TheRegionIsFramedAndTheMainWindowBecomesTheBar) {
    choose({100.6f, 200, 500, 400});
    ASSERT_TRUE(recording());
    EXPECT_TRUE(input->watching());
    // The width comes from the unrounded edges: 500 - 100.6 = 399.4 becomes 399, while the left
    // edge 100.6 becomes 100. Taking 500 - 100 would give 400 and reach past the chosen region.
    EXPECT_EQ(recording()->region(), (guide::RegionPoints{100, 200, 399, 200}));
    EXPECT_EQ(app->window_state, WindowState::RecordingHud);
    ASSERT_TRUE(app->recording_frame);
    EXPECT_EQ(app->recording_frame->region, (FrameRect{100, 200, 399, 200}));
    // Its four strips show every frame, beside the bar.
    host.shown.clear();
    frame();
    EXPECT_EQ(host.shown.size(), 4u);
}

// Over a region that takes the whole monitor the bar stands inside it: a
// click on the bar is no step, one beside it is.
TEST_F(GuideRecordingApp, ClicksOnTheBarAreNoSteps) {
    choose({0, 0, 1920, 1080});
    // The bar may be moved more than once; the last position sent is where it stands.
    const auto moves = host.sent<shell::command::OuterPosition>();
    ASSERT_FALSE(moves.empty());
    const ImVec2 bar = moves.back().position;
    // Sent directly, because click() waits for the count to rise and this one must not raise it.
    ASSERT_TRUE(input->send(MouseInput{bar.x + 5, bar.y + 5, 0}));
    click(bar.x - 5, bar.y + 5);
    EXPECT_EQ(recording()->step_count(), 1u);
}

// The tray shows the steps taken while a guide is recorded, as it shows a
// video's time, and nothing once it ends; the interface zoom is held at 1.0
// meanwhile and given back after.
TEST_F(GuideRecordingApp, TheTrayCountsTheStepsAndTheZoomIsHeldWhileRecording) {
    std::vector<std::string> titles;
    app->tray_and_menus = TrayAndMenus(Menus{}, std::make_unique<TitleTray>(titles));
    // A zoom other than 1.0 is set before the recording, so that holding it and giving it back can
    // be told apart.
    headless.gui().set_zoom(1.5f);
    choose({100, 200, 500, 400});
    frame();
    ASSERT_FALSE(titles.empty());
    EXPECT_EQ(titles.back(), "\u25CF 0");
    EXPECT_EQ(headless.gui().zoom(), 1.0f);
    EXPECT_FALSE(headless.gui().keyboard_zoom());
    click(150, 250);
    // click() waits for the recorder's count only; the tray's title follows in a frame.
    frame();
    EXPECT_EQ(titles.back(), "\u25CF 1");
    click(400, 350);
    frame();
    EXPECT_EQ(titles.back(), "\u25CF 2");
    stop(false);
    frame();
    EXPECT_EQ(titles.back(), "");
    EXPECT_EQ(headless.gui().zoom(), 1.5f);
    EXPECT_TRUE(headless.gui().keyboard_zoom());
}

TEST_F(GuideRecordingApp, StopOpensTheRecordedStepsAsASavedGuide) {
    // Starts on a tab other than All, so that the switch checked below can be seen.
    app->library_state.tab = library::LibraryTab::Images;
    choose({100, 200, 500, 400});
    click(150, 250);
    click(400, 350);
    stop(false);
    // Stopping does not open the guide yet: the steps wait in this mode until the next frame,
    // which opens them and returns the mode to idle.
    EXPECT_TRUE(std::holds_alternative<mode::GuideFinished>(app->mode));
    EXPECT_FALSE(input->watching()) << "the stop ends the watch";
    EXPECT_FALSE(app->recording_frame);
    frame();
    ASSERT_TRUE(open_guide());
    EXPECT_TRUE(is_idle(app->mode));
    EXPECT_EQ(notice(), "Guide recorded: 2 steps");
    EXPECT_EQ(app->window_state, WindowState::Normal);
    EXPECT_EQ(app->library_state.tab, library::LibraryTab::All);
    // The guide is open before its files are complete, so the folder is read only after saving()
    // turns false.
    ASSERT_TRUE(test_support::wait_until([&] {
        frame();
        return !open_guide()->saving();
    }));
    const auto guides = saved_guides();
    ASSERT_EQ(guides.size(), 1u);
    ASSERT_EQ(guides[0].steps.size(), 2u);
    EXPECT_EQ(guides[0].steps[0].title, "Click here");
    // Fractions of the region: (150 - 100) / 400, (250 - 200) / 200.
    ASSERT_TRUE(guides[0].steps[0].marker);
    EXPECT_NEAR((*guides[0].steps[0].marker)[0], 0.125f, 0.01f);
    EXPECT_NEAR((*guides[0].steps[0].marker)[1], 0.25f, 0.01f);
}

// The recorded guide is the open item at once: its steps in the list on the
// left, the first step's picture in the middle.
TEST_F(GuideRecordingApp, TheRecordedGuideShowsItsStepsAndPicture) {
    choose({100, 200, 500, 400});
    click(150, 250);
    click(400, 350);
    stop(false);
    frame();
    ASSERT_TRUE(open_guide());
    guide::editor::GuideEditor& g = *open_guide();
    // Pictures and thumbnails become ready some frames after the guide opens; both thumbnails and
    // the first step's full picture are waited for.
    ASSERT_TRUE(test_support::wait_until([&] {
        frame();
        return g.pictures.picture(g.doc.steps[0].shot->hash) && g.pictures.thumbnail(g.doc.steps[0].shot) &&
               g.pictures.thumbnail(g.doc.steps[1].shot);
    }));
    // Drawn once more, because the last frame of the wait may have been laid out before the
    // textures arrived.
    ImDrawData* data = frame();
    ASSERT_TRUE(testing::panel_window("##item-left"));
    // ImGui names a child window from its parent, a slash, its own name and an id, so this part of
    // the name finds the list whatever the id is.
    const auto listed = testing::drawn_textures(data, "/steps_");
    EXPECT_TRUE(listed.contains(g.pictures.thumbnail(g.doc.steps[0].shot)->id()));
    EXPECT_TRUE(listed.contains(g.pictures.thumbnail(g.doc.steps[1].shot)->id()));
    EXPECT_TRUE(testing::drawn_textures(data, "##item-central")
                    .contains(g.pictures.picture(g.doc.steps[0].shot->hash)->bands.front().texture.id()));
}

TEST_F(GuideRecordingApp, EachEndOfARecordingTellsWhatBecameOfIt) {
    struct Case {
        const char* name;
        int clicks;
        std::function<void()> end;
        std::string notice;
        bool guide;
    };
    const Case cases[] = {
        {"discard", 1, [&] { stop(true); }, "Guide discarded", false},
        {"no steps", 0, [&] { stop(false); }, "No steps were recorded \u2014 click inside the region while recording a guide",
         false},
        {"the Guide command", 1,
         [&] {
             headless.frame([&](shell::Gui& gui) { app->start_capture_after_delay(gui, CaptureKind::Guide, false); });
         },
         "Guide recorded: 1 steps", true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Clears what an earlier row opened, so that open_guide() speaks for this row alone.
        app->open_item = open::Nothing{};
        choose({100, 200, 500, 400});
        for (int i = 0; i < c.clicks; ++i) click(150 + 20 * i, 250);
        // Another capture never starts over the recording.
        headless.frame([&](shell::Gui& gui) { app->start_capture_after_delay(gui, CaptureKind::Image, false); });
        // The refused capture must leave the recording running; the row's own ending is tried only
        // then.
        ASSERT_TRUE(recording());
        c.end();
        frame();
        EXPECT_TRUE(is_idle(app->mode));
        EXPECT_EQ(notice(), c.notice);
        EXPECT_EQ(open_guide() != nullptr, c.guide);
        EXPECT_EQ(app->window_state, WindowState::Normal);
        EXPECT_FALSE(input->watching());
        // The row that saves a guide has to stay last: its files remain in the folder and would
        // fail this check in a later row.
        if (!c.guide) {
            EXPECT_TRUE(save_folder_empty());
        }
    }
}

TEST_F(GuideRecordingApp, AFailedStartSaysWhyAndLeavesNothingRunning) {
    struct Case {
        const char* name;
        capture::Point monitor;
        std::optional<std::string> refusal;
        std::string notice;
        int watches;
    };
    // The watch counts fix the order of the start: the monitor is looked up first, so a missing
    // one gives 0 watches, and a refused input gives 1.
    const Case cases[] = {
        {"monitor gone", {-7777, 0}, std::nullopt, "Couldn't record a guide: the screen to record wasn't found", 0},
        {"no input", kOrigin, "no RECORD extension",
         "Couldn't record a guide: couldn't watch the mouse and keyboard: no RECORD extension", 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The rows share one fixture, so the count starts again for each.
        input->watches = 0;
        input->refusal = c.refusal;
        choose({100, 200, 500, 400}, c.monitor);
        EXPECT_TRUE(is_idle(app->mode));
        EXPECT_EQ(notice(), c.notice);
        EXPECT_EQ(input->watches, c.watches);
        EXPECT_EQ(app->window_state, WindowState::Normal);
        EXPECT_FALSE(app->recording_frame);
    }
}

// Quitting writes what was recorded, the picture of the last click included;
// with nothing recorded nothing is written.
TEST_F(GuideRecordingApp, QuittingWhileRecordingWritesTheGuide) {
    choose({100, 200, 500, 400});
    // finish_before_exit leaves the App usable, which lets the same test record a second time
    // below.
    app->finish_before_exit();
    EXPECT_TRUE(save_folder_empty());

    choose({100, 200, 500, 400});
    click(150, 250);
    // The click may still be in the channel when quitting begins; it must be taken in too, which
    // makes two steps and not one.
    ASSERT_TRUE(input->send(MouseInput{300, 300, 0}));  // not waited for
    app->finish_before_exit();
    EXPECT_TRUE(is_idle(app->mode));
    const auto guides = saved_guides();
    ASSERT_EQ(guides.size(), 1u);
    EXPECT_EQ(guides[0].steps.size(), 2u);
}

TEST_F(GuideRecordingApp, QuittingBeforeAFinishedRecordingIsOpenedWritesIt) {
    choose({100, 200, 500, 400});
    click(150, 250);
    stop(false);
    // No frame may run between the stop and the quit: it would open the guide, and the steps held
    // by this mode would no longer be what is tested.
    ASSERT_TRUE(std::holds_alternative<mode::GuideFinished>(app->mode));
    app->finish_before_exit();
    EXPECT_EQ(saved_guides().size(), 1u);
}

// Typed text not kept in captions is dropped from the step, its Enter kept.
TEST(RecordedSteps, BecomeTheGuidesSteps) {
    const guide::ShotRef shot = *guide::Shot::encode(RgbaImage::filled(4, 4));
    // One step for each rule: a click with a picture, a click without one, typed text ended by
    // Enter, and a key combination.
    std::vector<guide::RecordedStep> recorded = {
        {guide::Action{guide::Action::Click{guide::MouseButton::Left, 1}}, 1, shot, guide::Marker{0.5f, 0.25f}},
        {guide::Action{guide::Action::Click{guide::MouseButton::Left, 1}}, 2, nullptr, guide::Marker{0.1f, 0.1f}},
        {guide::Action{guide::Action::Type{"quokka", "Enter"}}, 3, shot, std::nullopt},
        {guide::Action{guide::Action::Key{"Ctrl+V"}}, 4, shot, std::nullopt},
    };
    // The second argument says whether typed text stays in the captions. The click without a
    // picture drops out, so the typed step moves from index 2 to 1.
    const auto kept = recorded_steps_into_steps(recorded, true);
    ASSERT_EQ(kept.size(), 3u) << "the step without a picture goes";
    EXPECT_EQ(kept[0].title, "Click here");
    EXPECT_EQ(kept[0].marker, (guide::Marker{0.5f, 0.25f}));
    EXPECT_EQ(kept[1].title, "Type \u201cquokka\u201d and press Enter");
    EXPECT_EQ(kept[2].title, "Press Ctrl+V");
    EXPECT_EQ(kept[2].shot, shot);

    const auto hidden = recorded_steps_into_steps(recorded, false);
    // Hiding the text removes no step; only the typed step's action and title lose the word, and
    // the click's action stays equal to the recorded one.
    ASSERT_EQ(hidden.size(), 3u);
    EXPECT_EQ(hidden[1].action, (guide::Action{guide::Action::Type{"", "Enter"}}));
    EXPECT_EQ(hidden[1].title, "Type here and press Enter");
    EXPECT_EQ(hidden[0].action, recorded[0].action);
}

TEST(OwnShortcuts, StoredOnesWinAndTheRestAreDefaults) {
    // The result follows a fixed order of actions, not the order stored: the stored Video shortcut
    // takes the third place, between the defaults for other actions.
    config::Shortcuts stored{{config::CaptureAction::Video, "shift+KeyV"}, {config::CaptureAction::Text, ""}};
    EXPECT_EQ(own_shortcuts(stored),
              (std::vector<std::string>{"control+alt+KeyC", "control+alt+KeyF", "shift+KeyV", "control+alt+KeyS",
                                        "control+alt+KeyG", "", "control+alt+KeyP"}));
}

}  // namespace
}  // namespace kivo::app
