// The Settings window drawn by the application over a headless toolkit:
// controls are found by sweeping the pointer down a column of the window
// until ImGui reports the item hovered, then clicked as a person would.

#include <algorithm>
#include <cmath>
#include <fstream>
#include <set>
#include <string_view>
#include <vector>

#include <gtest/gtest.h>
#include <imgui_internal.h>

#include "main_window/main_frame.hpp"
#include "settings_window_fixture.hpp"
#include "small_window/small_window.hpp"
#include "theme/drawn_boxes.hpp"

namespace kivo::app {
namespace {

using config::CaptureAction;
using testing::SettingsWindowTest;

TEST_F(SettingsWindowTest, EachSwitchChangesItsSettingAndSavesOnce) {
    struct Case {
        const char* label;
        bool config::Settings::*field;
    };
    const Case cases[] = {
        {"Launch at login", &config::Settings::launch_at_login},
        {"Copy to clipboard", &config::Settings::copy_after_capture},
        {"Open in the editor", &config::Settings::open_editor_after_capture},
        {"Focus Kivo when done", &config::Settings::focus_after_capture},
        {"Check for updates daily", &config::Settings::check_for_updates},
    };
    EXPECT_TRUE(saved_settings.empty()) << "opening the window saves nothing";
    EXPECT_TRUE(launch_at_login.size() == 1) << "only the start-up's own call";
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        const bool was = app->settings.*c.field;
        const ImVec2 at = switch_at(c.label);
        EXPECT_EQ(saves_of_click(at), 1u);
        EXPECT_EQ(app->settings.*c.field, !was);
        EXPECT_EQ(saved_settings.back(), app->settings);
        EXPECT_EQ(saves_of_click(at), 1u) << "flipping it back saves again";
        EXPECT_EQ(app->settings.*c.field, was);
    }
    EXPECT_EQ(launch_at_login, (std::vector<bool>{true, false, true})) << "each flip reached the start-up entry";
}

TEST_F(SettingsWindowTest, SegmentedRowsAndTabsChooseTheirValues) {
    const std::vector<std::string> formats{"PNG", "JPEG"};
    EXPECT_EQ(saves_of_click(segment_at("Image format", formats, 1, -30)), 1u);
    EXPECT_EQ(app->settings.image_format, config::ImageFormat::Jpeg);

    const std::vector<std::string> tabs{"General", "Video", "Guide", "Shortcuts"};
    EXPECT_EQ(saves_of_click(find(id_of(tabs[1], [] {
                                      ImGui::PushID("General");
                                      ImGui::PushID(1);
                                  }),
                                  90)),
              0u);
    EXPECT_EQ(app->settings_window.tab, SettingsTab::Video);
    const std::vector<std::string> qualities{"Small", "Balanced", "High"};
    EXPECT_EQ(saves_of_click(segment_at("Quality", qualities, 2, -30)), 1u);
    EXPECT_EQ(app->settings.gif_quality, config::GifQuality::High);
    const std::vector<std::string> video{"MP4", "GIF"};
    EXPECT_EQ(saves_of_click(segment_at("Format", video, 1, -30)), 1u);
    EXPECT_EQ(app->settings.video_format, config::VideoFormat::Gif);

    app->settings_window.open = false;
    frame();
    app->settings_window.open = true;
    frame();
    EXPECT_EQ(app->settings_window.tab, SettingsTab::Video) << "the window reopens on the tab last shown";
}

TEST_F(SettingsWindowTest, SlidersPullStoredValuesIntoTheirRangeAndSaveThem) {
    app->settings.video_fps = 60;
    app->settings.video_max_width = 100;
    frame();
    ASSERT_TRUE(saved_settings.empty()) << "the General tab does not touch video settings";
    show_tab(SettingsTab::Video);
    EXPECT_EQ(app->settings.video_fps, 30u);
    EXPECT_EQ(app->settings.video_max_width, 640u);
    ASSERT_EQ(saved_settings.size(), 1u) << "saved in the first frame that drew them, and only then";
    EXPECT_EQ(saved_settings[0].video_fps, 30u);

    // A drag to the slider's left end: 5 fps, saved in each frame that changed it.
    const ImVec2 slider = find(id_of("##slider", [] { ImGui::PushID("Frame rate"); }), -100);
    pointer(slider);
    frame();
    pointer(slider, true);
    frame();
    const std::size_t before = saved_settings.size();
    std::uint32_t last = app->settings.video_fps;
    std::size_t changes = 0;
    // Past the rail's left end, wherever the row puts it.
    for (float x = slider.x; x > slider.x - 200; x -= 10) {
        pointer(ImVec2(x, slider.y), true);
        frame();
        if (app->settings.video_fps != last) ++changes;
        last = app->settings.video_fps;
    }
    pointer(ImVec2(slider.x - 200, slider.y), false);
    frame();
    EXPECT_EQ(app->settings.video_fps, 5u);
    EXPECT_GT(changes, 1u);
    EXPECT_EQ(saved_settings.size() - before, changes);
}

// The thumbs and the text the Settings window drew in the frame just run (its
// scrolling areas included): where a slider's thumb and any letter meet.
struct ThumbsAndLetters {
    std::vector<test::Box> thumbs;
    std::vector<test::Box> letters;
};

ThumbsAndLetters thumbs_and_letters() {
    ThumbsAndLetters found;
    std::vector<test::Box> pieces;
    for (const ImGuiWindow* w : ImGui::GetCurrentContext()->Windows) {
        if (!w->Active || !std::string_view(w->Name).starts_with("Settings")) continue;
        for (const ImGuiCol thumb : {ImGuiCol_SliderGrab, ImGuiCol_SliderGrabActive})
            for (const test::Box& b : test::triangle_boxes(*w->DrawList, ImGui::GetColorU32(thumb), test::Fill::Flat))
                pieces.push_back(b);
        for (const test::Box& b :
             test::triangle_boxes(*w->DrawList, ImGui::GetColorU32(ImGuiCol_Text), test::Fill::Textured))
            found.letters.push_back(b);
    }
    // A thumb is drawn in several triangles: those that touch make one.
    for (const test::Box& piece : pieces) {
        const test::Box near{piece.left - 1, piece.top - 1, piece.right + 1, piece.bottom + 1};
        const auto joined = std::ranges::find_if(found.thumbs, [&](const test::Box& t) { return t.intersects(near); });
        if (joined == found.thumbs.end()) {
            found.thumbs.push_back(piece);
        } else {
            *joined = *test::bounds({*joined, piece});
        }
    }
    return found;
}

// Each slider's value stands beside its thumb, wherever the thumb is: no
// letter of the row lies over it.
TEST_F(SettingsWindowTest, NoSlidersValueCoversItsThumb) {
    struct Case {
        SettingsTab tab;
        std::uint32_t fps, max_width;
        float seconds;
        std::size_t sliders;
    };
    const Case cases[] = {
        {SettingsTab::Video, 15, 1920, 4, 2},  {SettingsTab::Video, 5, 640, 4, 2},
        {SettingsTab::Video, 30, 3840, 4, 2},  {SettingsTab::Video, 18, 2240, 4, 2},
        {SettingsTab::Guide, 15, 1920, 4, 1},  {SettingsTab::Guide, 15, 1920, 7, 1},
        {SettingsTab::Guide, 15, 1920, 12, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(::testing::Message() << "tab " << int(c.tab) << ", " << c.fps << " fps, " << c.max_width << " px, "
                                          << c.seconds << " s");
        app->settings.video_fps = c.fps;
        app->settings.video_max_width = c.max_width;
        app->settings.guide.style.seconds = c.seconds;
        show_tab(c.tab);
        frame();
        const ThumbsAndLetters drawn = thumbs_and_letters();
        ASSERT_EQ(drawn.thumbs.size(), c.sliders);
        for (const test::Box& thumb : drawn.thumbs) {
            const auto on_its_row = [&](const test::Box& l) { return l.bottom > thumb.top && l.top < thumb.bottom; };
            EXPECT_TRUE(std::ranges::any_of(drawn.letters, on_its_row)) << "the row shows no value";
            for (const test::Box& letter : drawn.letters)
                EXPECT_FALSE(letter.intersects(thumb))
                    << "a letter at " << letter.left << ", " << letter.top << " lies over the thumb at " << thumb.left
                    << ".." << thumb.right;
        }
    }
}

// "Change…" shows the folder picker and the frames go on while it is open;
// the folder chosen lands on a later frame, saved, and the library lists it;
// the same folder chosen again is not saved again but listed afresh.
TEST_F(SettingsWindowTest, ChangeChoosesTheSaveFolderWhileTheFramesGoOn) {
    const std::filesystem::path first = app->settings.save_dir;
    std::filesystem::create_directories(folder.path() / "Elsewhere");
    const ImVec2 change = find(id_of("Change…##action"), -40);
    // Clicks Change… twice, answers the picker with `answer`; the saves it took.
    const auto choose = [&](std::optional<std::filesystem::path> answer) {
        const std::size_t shown = dialogs.size();
        EXPECT_EQ(saves_of_click(change), 0u) << "nothing changes before the answer";
        EXPECT_EQ(dialogs.size(), shown + 1) << "the picker shows";
        click(change);
        EXPECT_EQ(dialogs.size(), shown + 1) << "one picker at a time";
        const std::size_t before = saved_settings.size();
        answer_dialog(shown, std::move(answer));
        frame();
        return saved_settings.size() - before;
    };
    const std::uint64_t listed = app->library_state.listing_version;
    EXPECT_EQ(choose(folder.path() / "Elsewhere"), 1u);
    EXPECT_GT(app->library_state.listing_version, listed) << "the library lists the new folder";
    EXPECT_EQ(app->settings.save_dir, folder.path() / "Elsewhere");
    EXPECT_EQ(saved_settings.back().save_dir, folder.path() / "Elsewhere");
    EXPECT_EQ(dialogs.front().start, first);
    EXPECT_EQ(dialogs.back().start, first);

    std::ofstream(folder.path() / "Elsewhere" / "added meanwhile.png") << "x";
    const std::uint64_t before_same = app->library_state.listing_version;
    EXPECT_EQ(choose(folder.path() / "Elsewhere"), 0u) << "the same folder again saves nothing";
    EXPECT_GT(app->library_state.listing_version, before_same) << "but lists the folder afresh";
    EXPECT_TRUE(std::ranges::any_of(app->library_state.items, [](const auto& item) {
        return item.path.filename() == "added meanwhile.png";
    }));
    EXPECT_EQ(dialogs.back().start, folder.path() / "Elsewhere");
    const std::uint64_t before_cancel = app->library_state.listing_version;
    EXPECT_EQ(choose(std::nullopt), 0u) << "a cancelled picker changes nothing";
    EXPECT_EQ(app->library_state.listing_version, before_cancel);
    EXPECT_EQ(app->settings.save_dir, folder.path() / "Elsewhere");
}

// Kivo's own companion folder, or a folder inside one, by its name or through
// a link, is refused as the capture folder with a notice: its originals
// would be listed as captures, and deleting one would delete a capture's
// original. Nothing changes, and the picker can be used again.
TEST_F(SettingsWindowTest, TheCompanionFolderIsRefusedAsTheCaptureFolder) {
    const std::filesystem::path first = app->settings.save_dir;
    const std::filesystem::path companions = folder.path() / "Kivo" / ".kivo";
    std::filesystem::create_directories(companions / "inner");
    std::filesystem::create_directory_symlink(companions, folder.path() / "looks plain");
    std::ofstream(companions / "Kivo 2026-01-01 at 10.00.00.orig.png") << "x";
    const ImVec2 change = find(id_of("Change…##action"), -40);
    for (const std::filesystem::path& chosen : {companions, companions / "inner", folder.path() / "looks plain",
                                                folder.path() / "Kivo" / "." / ".kivo" / ""}) {
        SCOPED_TRACE(chosen);
        app->toast.reset();
        const std::size_t shown = dialogs.size(), saves = saved_settings.size();
        const std::uint64_t listed = app->library_state.listing_version;
        click(change);
        ASSERT_EQ(dialogs.size(), shown + 1) << "the picker shows";
        answer_dialog(shown, chosen);
        frame();
        EXPECT_EQ(app->settings.save_dir, first);
        EXPECT_EQ(saved_settings.size(), saves) << "nothing saved";
        EXPECT_EQ(app->library_state.listing_version, listed) << "nothing listed";
        EXPECT_EQ(notice(),
                  "Cannot keep captures in a .kivo folder: Kivo keeps its own copies there. Choose another folder.");
        EXPECT_TRUE(notice_failed());
    }
    // A folder merely named like one is no companion folder.
    std::filesystem::create_directories(folder.path() / "my.kivo");
    const std::size_t shown = dialogs.size();
    click(change);
    answer_dialog(shown, folder.path() / "my.kivo");
    frame();
    EXPECT_EQ(app->settings.save_dir, folder.path() / "my.kivo");
}

// Settings stands centred on the main window, clear of its top bar, at any
// size and on every tab, and a drag on it moves nothing: its last rows
// ("Reset to defaults") stay in reach.
TEST_F(SettingsWindowTest, CentredClearOfTheTopBarAndNeverDragged) {
    for (const ImVec2 display : {ImVec2(1360, 840), ImVec2(640, 480)}) {
        headless.io().DisplaySize = display;
        for (const SettingsTab tab : {SettingsTab::General, SettingsTab::Video, SettingsTab::Guide,
                                      SettingsTab::Shortcuts}) {
            SCOPED_TRACE(::testing::Message() << display.x << " × " << display.y << ", tab " << int(tab));
            show_tab(tab);
            settle();
            const ImGuiWindow* w = window();
            EXPECT_NEAR(w->Pos.x + w->Size.x / 2, display.x / 2, 1);
            EXPECT_NEAR(w->Pos.y + w->Size.y / 2, display.y / 2, 1);
            EXPECT_GE(w->Pos.y, main_window::kTopBarPanelHeight + kWindowMargin - 0.5f) << "the top bar stays clear";
            EXPECT_LE(w->Pos.y + w->Size.y, display.y + 0.5f);

            const ImVec2 before = w->Pos;
            const ImVec2 grip(w->Pos.x + w->Size.x / 2, w->Pos.y + 6);
            pointer(grip);
            frame();
            pointer(grip, true);
            frame();
            pointer(ImVec2(grip.x + 150, grip.y + 120), true);
            frame();
            frame();
            pointer_away();
            frame();
            EXPECT_EQ(window()->Pos.x, before.x) << "a drag moves nothing";
            EXPECT_EQ(window()->Pos.y, before.y) << "a drag moves nothing";
        }
    }
}

// Settings keeps one size on every tab, so its title and tabs stay where
// they were and the next click on a tab lands on it; the size is the
// tallest tab's, so that where the main window has room no tab scrolls (the
// Guide tab's own area fills the rest and scrolls inside).
TEST_F(SettingsWindowTest, EveryTabHasOneSizeSoTheTitleAndTabsNeverMove) {
    const SettingsTab tabs[] = {SettingsTab::General, SettingsTab::Video, SettingsTab::Guide, SettingsTab::Shortcuts,
                                SettingsTab::Video, SettingsTab::General};
    for (const ImVec2 display : {ImVec2(1360, 840), ImVec2(1300, 640), ImVec2(640, 480)}) {
        headless.io().DisplaySize = display;
        std::optional<ImRect> first;
        for (const SettingsTab tab : tabs) {
            SCOPED_TRACE(::testing::Message() << display.x << " × " << display.y << ", tab " << int(tab));
            show_tab(tab);
            settle();
            const ImGuiWindow* w = window();
            const ImRect shown(w->Pos, ImVec2(w->Pos.x + w->Size.x, w->Pos.y + w->Size.y));
            if (!first) first = shown;
            EXPECT_EQ(shown.Min.x, first->Min.x);
            EXPECT_EQ(shown.Min.y, first->Min.y) << "the title and tabs moved";
            EXPECT_EQ(shown.Max.y, first->Max.y);
            if (display.y == 840 && tab != SettingsTab::Guide) {
                EXPECT_EQ(w->ScrollMax.y, 0.0f) << "the tab scrolls";
            }
        }
    }
}

// The Guide tab's list fills the window below the tabs and scrolls inside it;
// where the main window leaves less room than a few rows, the list keeps that
// floor and the window scrolls instead.
TEST_F(SettingsWindowTest, TheGuideTabsListFillsTheWindowBelowItsTabs) {
    constexpr float kLeast = 200;
    const struct {
        ImVec2 display;
        bool room_for_the_floor;
    } cases[] = {{ImVec2(1360, 840), true}, {ImVec2(640, 480), false}};
    for (const auto& c : cases) {
        SCOPED_TRACE(::testing::Message() << c.display.x << " × " << c.display.y);
        headless.io().DisplaySize = c.display;
        show_tab(SettingsTab::Guide);
        settle();
        const ImGuiWindow* w = window();
        const auto list = std::ranges::find_if(w->DC.ChildWindows, [](const ImGuiWindow* child) {
            return std::string_view(child->Name).starts_with("Settings/guide-defaults_");
        });
        ASSERT_NE(list, w->DC.ChildWindows.end()) << "no scrolled area on the Guide tab";
        const float top = (*list)->Pos.y, height = (*list)->Size.y;
        const float bottom = w->Pos.y + w->Size.y - ImGui::GetStyle().WindowPadding.y;
        ASSERT_EQ(bottom - top >= kLeast, c.room_for_the_floor);
        if (c.room_for_the_floor) {
            EXPECT_NEAR(top + height, bottom, 1) << "the list stops short of the window's end";
        }
        EXPECT_GE(height, kLeast);
    }
}

TEST_F(SettingsWindowTest, ASuperCombinationIsRecordedAndSavedThoughNothingListens) {
    show_tab(SettingsTab::Shortcuts);
    click(key_cap_at(CaptureAction::Image));
    ASSERT_EQ(app->recording_shortcut, CaptureAction::Image);
    const std::size_t before = saved_settings.size();
    press(shell::Key::K, {.shift = true, .super = true});
    EXPECT_FALSE(app->recording_shortcut.has_value());
    EXPECT_EQ(app->settings.shortcuts.at(CaptureAction::Image), "shift+meta+KeyK");
    EXPECT_EQ(key_cap_text(app->settings.shortcuts, CaptureAction::Image, false), "Shift+Super+K");
    EXPECT_EQ(saved_settings.size() - before, 1u);
    EXPECT_EQ(notice(), "Global shortcuts unavailable: the desktop services are off");
}

TEST_F(SettingsWindowTest, RefusedKeysKeepRecordingAndATabChangeEndsItSilently) {
    show_tab(SettingsTab::Shortcuts);
    click(key_cap_at(CaptureAction::Image));
    press(shell::Key::F, {.ctrl = true, .alt = true});
    EXPECT_EQ(notice(), "Ctrl+Alt+F is already used by \u201cCapture full screen\u201d");
    EXPECT_EQ(app->recording_shortcut, CaptureAction::Image);
    press(shell::Key::Tab, {.super = true});
    EXPECT_EQ(notice(), "Use Ctrl, Alt or Super with a letter, digit or F-key");
    EXPECT_EQ(app->recording_shortcut, CaptureAction::Image);

    app->toast.reset();
    show_tab(SettingsTab::General);
    EXPECT_FALSE(app->recording_shortcut.has_value());
    EXPECT_FALSE(app->toast.has_value());
    EXPECT_EQ(app->settings.shortcuts, config::default_shortcuts());
    EXPECT_TRUE(saved_settings.empty());
}

// While a row records, the main window holds the keyboard, so that keys
// another program has grabbed come to the recording too; every way the
// recording ends lets go of it at once, in the frame that ended it.
TEST_F(SettingsWindowTest, TheKeyboardIsHeldExactlyWhileARowRecords) {
    const auto holds = [&] {
        std::vector<bool> on;
        for (const auto& grab : host.sent<shell::command::GrabKeyboard>()) on.push_back(grab.on);
        return on;
    };
    show_tab(SettingsTab::Shortcuts);
    EXPECT_TRUE(holds().empty());
    click(key_cap_at(CaptureAction::Image));
    EXPECT_EQ(holds(), (std::vector<bool>{true}));
    press(shell::Key::Escape);
    EXPECT_EQ(holds(), (std::vector<bool>{true, false}));

    click(key_cap_at(CaptureAction::Video));
    press(shell::Key::K, {.ctrl = true, .alt = true});  // stored
    EXPECT_EQ(app->settings.shortcuts.at(CaptureAction::Video), "control+alt+KeyK");
    EXPECT_EQ(holds(), (std::vector<bool>{true, false, true, false}));

    click(key_cap_at(CaptureAction::Video));
    show_tab(SettingsTab::General);
    EXPECT_EQ(holds().back(), false);
    show_tab(SettingsTab::Shortcuts);
    click(key_cap_at(CaptureAction::Video));
    EXPECT_EQ(holds().back(), true);
    app->window_state = WindowState::Hidden;  // closed to the tray
    frame();
    EXPECT_EQ(holds().back(), false);
    app->window_state = WindowState::Normal;
    frame();
    EXPECT_EQ(holds().back(), true);
    app->settings_window.open = false;
    frame();
    EXPECT_EQ(holds().back(), false);
    EXPECT_EQ(holds().size(), 10u) << "sent only when it changes";
}

// A row whose keys another program holds keeps them and says "Unavailable"
// beside them in the error colour; while the row records it shows only
// "Press keys…".
TEST_F(SettingsWindowTest, ARowWhoseKeysAreHeldElsewhereSaysSo) {
    struct HeldP final : platform::GlobalHotkeys {
        bool grab(std::uint32_t, platform::HotkeyModifiers, std::string_view key) override { return key != "KeyP"; }
        void ungrab(std::uint32_t) override {}
    };
    app->shortcut_registry = ShortcutRegistry(std::make_unique<HeldP>(), std::make_shared<HotkeyCommandMap>());
    app->apply_shortcuts();
    show_tab(SettingsTab::Shortcuts);
    const ImVec2 cap = key_cap_at(CaptureAction::Color);
    pointer_away();
    EXPECT_EQ(marked_rows(cap), (std::set<int>{0}));
    click(cap);
    ASSERT_EQ(app->recording_shortcut, CaptureAction::Color);
    pointer_away();
    EXPECT_TRUE(marked_rows(cap).empty());
    press(shell::Key::Escape);
    EXPECT_EQ(marked_rows(cap), (std::set<int>{0}));
}

// Keys a new keyboard layout puts where another program holds them: the row
// says "Unavailable" and the tray and menu bar items leave the keys out;
// once a later layout frees them, both show them as working again.
TEST_F(SettingsWindowTest, ARowFollowsItsKeysThroughLayoutChanges) {
    struct LayoutHotkeys final : platform::GlobalHotkeys {
        explicit LayoutHotkeys(std::shared_ptr<std::set<std::uint32_t>> lost) : lost(std::move(lost)) {}
        bool grab(std::uint32_t, platform::HotkeyModifiers, std::string_view) override { return true; }
        void ungrab(std::uint32_t) override {}
        std::set<std::uint32_t> not_held() override { return *lost; }
        std::shared_ptr<std::set<std::uint32_t>> lost;
    };
    auto lost = std::make_shared<std::set<std::uint32_t>>();
    app->shortcut_registry = ShortcutRegistry(std::make_unique<LayoutHotkeys>(lost), std::make_shared<HotkeyCommandMap>());
    app->apply_shortcuts();
    show_tab(SettingsTab::Shortcuts);
    const ImVec2 cap = key_cap_at(CaptureAction::Color);
    const auto labels = [&] {
        const Menus& menus = app->tray_and_menus.menus();
        return std::pair(menus.tray[6].label, menus.entry(menus.capture_menu_entries[13]).label);
    };
    const auto in_both = [](std::string label) { return std::pair(label, label); };
    // The facility says the held keys changed: the next frame asks which.
    const auto layout_changed = [&](std::set<std::uint32_t> now_lost) {
        *lost = std::move(now_lost);
        app->command_sender().send(AppCommand::ShortcutKeysChanged);
    };
    pointer_away();
    EXPECT_TRUE(marked_rows(cap).empty());
    EXPECT_EQ(labels(), in_both("Pick Color    Ctrl+Alt+P"));

    layout_changed({shortcuts::parse_hotkey("control+alt+KeyP")->id()});
    EXPECT_EQ(marked_rows(cap), (std::set<int>{0}));
    EXPECT_EQ(labels(), in_both("Pick Color"));
    EXPECT_EQ(app->tray_and_menus.menus().tray[0].label, "Capture Image    Ctrl+Alt+C") << "the others still work";

    layout_changed({});
    EXPECT_TRUE(marked_rows(cap).empty());
    EXPECT_EQ(labels(), in_both("Pick Color    Ctrl+Alt+P"));
}

TEST_F(SettingsWindowTest, ClosingTheWindowEndsARecording) {
    app->settings_window.tab = SettingsTab::Shortcuts;
    app->recording_shortcut = CaptureAction::Guide;
    frame();
    const ImVec2 close = find(id_of("##icon\uE5CDClose"), -20);
    click(close);
    EXPECT_FALSE(app->settings_window.open);
    EXPECT_FALSE(app->recording_shortcut.has_value());
    EXPECT_FALSE(app->toast.has_value());
}

TEST_F(SettingsWindowTest, ResetButtonsActOnlyOffTheirDefaults) {
    app->settings.shortcuts[CaptureAction::Text] = "";
    show_tab(SettingsTab::Shortcuts);
    const std::size_t before = saved_settings.size();

    const config::Shortcuts stored = app->settings.shortcuts;
    click(reset_at(CaptureAction::Image));  // at its default: greyed
    EXPECT_EQ(app->settings.shortcuts, stored);
    EXPECT_FALSE(app->toast.has_value());
    EXPECT_EQ(saved_settings.size(), before);

    click(reset_at(CaptureAction::Text));
    EXPECT_EQ(app->settings.shortcuts.at(CaptureAction::Text), "control+alt+KeyT");
    EXPECT_EQ(saved_settings.size() - before, 1u);
    EXPECT_EQ(notice(), "Global shortcuts unavailable: the desktop services are off");

    // Reset all: the map of defaults, every entry written out.
    app->settings.shortcuts.erase(CaptureAction::Color);
    frame();
    app->toast.reset();
    const ImVec2 reset_all = find(id_of("Reset all to defaults##action\uE166"), 40);
    EXPECT_EQ(saves_of_click(reset_all), 1u);
    EXPECT_EQ(app->settings.shortcuts, config::default_shortcuts());
    EXPECT_EQ(notice(), "Global shortcuts unavailable: the desktop services are off");
    EXPECT_EQ(saves_of_click(reset_all), 0u) << "greyed once at the defaults";
}

// ---- The Guide tab.

TEST_F(SettingsWindowTest, GuideResetPutsEveryDefaultBack) {
    show_tab(SettingsTab::Guide);
    const ImGuiID reset = id_of("Reset to defaults##action\uE166", {}, true);
    const auto scroll_to_end = [&] {
        ImGui::SetScrollY(window()->DC.ChildWindows.Data[0], 100000);
        frame();
        frame();
    };
    scroll_to_end();
    EXPECT_LT(find(reset, 40, false).x, 0) << "no reset button at the defaults";

    config::GuideSettings& g = app->settings.guide;
    g.style.seconds = 4.5f;
    g.style.color = {255, 94, 99};
    g.style.loop = true;
    g.style.quality = guide::GuideQuality::Sharp;
    g.record_keys = false;
    g.typed_text_in_captions = false;
    frame();
    scroll_to_end();
    const std::size_t before = saved_settings.size();
    EXPECT_EQ(saves_of_click(find(reset, 40)), 1u);
    EXPECT_EQ(g, config::GuideSettings{});
    EXPECT_EQ(saved_settings.size() - before, 1u);
    EXPECT_EQ(saved_settings.back().guide, config::GuideSettings{});
    scroll_to_end();
    EXPECT_LT(find(reset, 40, false).x, 0) << "gone once everything is back";
}

TEST_F(SettingsWindowTest, TheCaptionSwitchShowsOnlyWhileTypingIsRecorded) {
    show_tab(SettingsTab::Guide);
    const ImGuiID typing = id_of("Record typing##switch", {}, true);
    const ImGuiID captions = id_of("Put typed text in captions##switch", {}, true);
    ImGui::SetScrollY(window()->DC.ChildWindows.Data[0], 100000);
    frame();
    frame();
    app->settings.guide.typed_text_in_captions = false;
    frame();
    const ImVec2 typing_at = find(typing, 30);
    EXPECT_GT(find(captions, 30, false).x, 0);

    EXPECT_EQ(saves_of_click(typing_at), 1u);
    EXPECT_FALSE(app->settings.guide.record_typing);
    EXPECT_LT(find(captions, 30, false).x, 0) << "hidden while typing is not recorded";
    EXPECT_FALSE(app->settings.guide.typed_text_in_captions) << "and it keeps its value";

    // The area is shorter now, and scrolled to its end: the switch moved.
    EXPECT_EQ(saves_of_click(find(typing, 30)), 1u);
    EXPECT_TRUE(app->settings.guide.record_typing);
    EXPECT_GT(find(captions, 30, false).x, 0);
    EXPECT_FALSE(app->settings.guide.typed_text_in_captions);
}

}  // namespace
}  // namespace kivo::app
