// The set-up window, the warning strip and the start-up prompt: their texts,
// what each permission's card shows, what the buttons do, drawn in headless
// frames.

#include <gtest/gtest.h>

#include <imgui_internal.h>

#include <algorithm>
#include <string>
#include <vector>

#include "permissions/permission_steps.hpp"
#include "permissions/permissions_window.hpp"
#include "shell/headless.hpp"
#include "small_window/small_window.hpp"
#include "test_support/themed_frames.hpp"
#include "theme/fonts_setup.hpp"
#include "theme/style.hpp"

namespace kivo::app {
namespace {

using platform::Permission;
using platform::PermissionKind;
using test_support::has;
using namespace std::chrono_literals;
using Windows = test_support::ThemedFrames;

// These two build the entries of the lists used below; the second member is the granted flag. The
// order of entries in a list matters, because the strip names what is missing in that order.
constexpr Permission missing(PermissionKind kind) { return {kind, false}; }
constexpr Permission granted(PermissionKind kind) { return {kind, true}; }

// Compares the strip's two lines as plain strings, with nothing drawn. The title gives a number
// only when a single permission is missing. The detail joins the missing names with commas and
// takes its ending from whether screen capture is among them.
TEST(PermissionStrip, LinesNameWhatIsMissing) {
    struct Case {
        PermissionList list;
        std::string title, detail;
    };
    // In the third list the tray icon is granted and sits between missing entries: the detail
    // skips it and still joins the other three in list order. The fourth list lacks two
    // permissions but has screen capture, so it gets the plural title with the milder ending.
    const Case cases[] = {
        {{missing(PermissionKind::ScreenCapture), granted(PermissionKind::InputControl)},
         "1 permission missing",
         "Screen capture — without screen capture, captures come out blank."},
        {{granted(PermissionKind::ScreenCapture), missing(PermissionKind::InputControl)},
         "1 permission missing",
         "Input control — some features won't work."},
        {{missing(PermissionKind::ScreenCapture), missing(PermissionKind::InputControl),
          granted(PermissionKind::TrayIcon), missing(PermissionKind::GlobalShortcuts)},
         "Permissions missing",
         "Screen capture, Input control, Global shortcuts — without screen capture, captures come out blank."},
        {{granted(PermissionKind::ScreenCapture), missing(PermissionKind::TrayIcon),
          missing(PermissionKind::GlobalShortcuts)},
         "Permissions missing",
         "Tray icon, Global shortcuts — some features won't work."},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(strip_title(c.list), c.title);
        EXPECT_EQ(strip_detail(c.list), c.detail);
    }
    EXPECT_EQ(missing_count({granted(PermissionKind::ScreenCapture), granted(PermissionKind::TrayIcon)}), 0u);
    // A missing tray icon must not count here: the answer depends on the screen capture entry
    // alone, not on whether anything is missing.
    EXPECT_FALSE(screen_capture_missing({granted(PermissionKind::ScreenCapture), missing(PermissionKind::TrayIcon)}));
}

// Builds both states of each kind's card side by side, so that what belongs to the kind (title,
// explanation, glyph) is told apart from what belongs to the state (status text, status glyph,
// colour).
TEST(PermissionCards, FollowTheirState) {
    for (const PermissionKind kind : {PermissionKind::ScreenCapture, PermissionKind::InputControl,
                                      PermissionKind::TrayIcon, PermissionKind::GlobalShortcuts}) {
        const PermissionCard on = permission_card(granted(kind));
        const PermissionCard off = permission_card(missing(kind));
        EXPECT_EQ(on.title, platform::permission_text(kind).title);
        EXPECT_EQ(on.explanation, platform::permission_text(kind).explanation);
        EXPECT_EQ(on.optional, kind == PermissionKind::InputControl);
        EXPECT_EQ(on.status, "Enabled");
        EXPECT_EQ(on.status_glyph, "\xee\x97\x8a");
        EXPECT_EQ(on.status_colour, (theme::Rgb{61, 214, 140}));
        EXPECT_EQ(off.status, "Not enabled");
        EXPECT_EQ(off.status_glyph, "\xee\xa2\x8e");
        EXPECT_EQ(off.status_colour, (theme::Rgb{255, 94, 122}));
        // The card's own glyph stands for the kind, so granting a permission must not change it.
        EXPECT_EQ(on.glyph, off.glyph);
    }
    EXPECT_EQ(permission_card(missing(PermissionKind::ScreenCapture)).glyph, "\xee\xb0\x88");  // U+EC08
    EXPECT_EQ(permission_card(missing(PermissionKind::InputControl)).glyph, "\xee\xad\x93");   // U+EB53
}

TEST(PermissionSteps, RecheckAfterSevenTenthsOfASecond) {
    // The start value is arbitrary: the checks below depend only on the time since the last check.
    const Clock::Instant t0{std::chrono::seconds(100)};
    // With no earlier check to measure from, one is due at once.
    EXPECT_TRUE(recheck_due(std::nullopt, t0));
    EXPECT_FALSE(recheck_due(t0, t0));
    // The limit itself is still too early: at exactly 700 ms nothing is due, one millisecond later
    // it is.
    EXPECT_FALSE(recheck_due(t0, t0 + 700ms));
    EXPECT_TRUE(recheck_due(t0, t0 + 701ms));
}

TEST(PermissionSteps, PromptOncePerSettingsFile) {
    // One settings object serves all three states below, the way a settings file outlives single
    // runs of the program.
    config::Settings settings;
    PermissionsState nothing_missing{.list = {granted(PermissionKind::ScreenCapture)}};
    EXPECT_FALSE(startup_prompt(nothing_missing, settings));
    EXPECT_FALSE(nothing_missing.window_open);
    // A start with nothing missing settles the question for this run but leaves the saved flag
    // unset, so a permission lost later can still bring up the prompt.
    EXPECT_FALSE(settings.permissions_prompt_shown);
    EXPECT_TRUE(nothing_missing.prompt_decided);

    PermissionsState first{.list = {granted(PermissionKind::ScreenCapture), missing(PermissionKind::TrayIcon)}};
    EXPECT_TRUE(startup_prompt(first, settings));
    EXPECT_TRUE(first.window_open);
    EXPECT_TRUE(settings.permissions_prompt_shown);

    // Only the list is carried over, so the same permission is still missing; what holds the
    // prompt back is the flag saved in the settings.
    PermissionsState after_restart{.list = first.list};
    EXPECT_FALSE(startup_prompt(after_restart, settings));
    EXPECT_FALSE(after_restart.window_open);
}

TEST(PermissionSteps, ClosingClosesTheWindow) {
    PermissionsState state{.window_open = true};
    // An outcome without a close request must leave the window open; drawing an ordinary frame
    // yields no reason to shut it.
    apply_permissions_outcome(state, {});
    EXPECT_TRUE(state.window_open);
    apply_permissions_outcome(state, {.close = true});
    EXPECT_FALSE(state.window_open);
}

// Reduces the shown buttons to their labels, in order, so a test can compare them without knowing
// where they were drawn.
std::vector<std::string> labels(const std::vector<ShownButton>& buttons) {
    std::vector<std::string> out;
    for (const ShownButton& b : buttons) out.push_back(b.label);
    return out;
}

TEST_F(Windows, SetUpWindowShowsEachCardAndItsButtons) {
    // A card only tells what is missing and what to install: "Enable"
    // switched nothing on and its "Restart Kivo" could not help.
    struct Case {
        PermissionList list;
        std::vector<std::string> buttons;
    };
    // One missing permission is enough for "Skip for now"; with all granted, or with an empty
    // list, the button reads "Done".
    const Case cases[] = {
        {{missing(PermissionKind::ScreenCapture), granted(PermissionKind::InputControl)}, {"Skip for now"}},
        {{granted(PermissionKind::ScreenCapture), missing(PermissionKind::TrayIcon),
          missing(PermissionKind::GlobalShortcuts)},
         {"Skip for now"}},
        {{granted(PermissionKind::ScreenCapture), granted(PermissionKind::InputControl)}, {"Done"}},
        {{}, {"Done"}},
    };
    for (const Case& c : cases) {
        PermissionsWindowFrame shown;
        const std::string text =
            frame([&](shell::Gui& gui) {
                // Cleared on every run of the callback, so the buttons compared below come from
                // the last frame alone and do not pile up.
                shown = {};
                permissions_window_body(gui, c.list, shown);
            }, 3);
        EXPECT_EQ(labels(shown.buttons), c.buttons) << text;
        EXPECT_TRUE(has(text, platform::kPermissionsIntro));
        EXPECT_FALSE(has(text, "Restart")) << text;
        for (const Permission& p : c.list) {
            EXPECT_TRUE(has(text, platform::permission_text(p.kind).title));
            EXPECT_TRUE(has(text, platform::permission_text(p.kind).explanation));
        }
        const auto count = [&](std::string_view word) {
            std::size_t n = 0;
            // Searching on from one past each hit finds every occurrence. The search is
            // case-sensitive, so "Enabled" does not match inside "Not enabled" and the two counts
            // stay separate.
            for (std::size_t at = text.find(word); at != std::string::npos; at = text.find(word, at + 1)) ++n;
            return n;
        };
        EXPECT_EQ(count("Not enabled"), missing_count(c.list));
        EXPECT_EQ(count("Enabled"), c.list.size() - missing_count(c.list));
        // The mark goes with the input control card whether it is granted or not: the second list
        // has no such entry, so the word must be absent there.
        EXPECT_EQ(has(text, "Optional"), std::ranges::any_of(c.list, [](const Permission& p) {
                      return p.kind == PermissionKind::InputControl;
                  }));
    }
}

// "Set up Kivo" and About stand at the main window's centre and stay there
// when dragged; in a main window too short for all four cards the window
// keeps inside it between the top bar's band and its mirror. Its button is
// in view without scrolling at the first size on a plain or a doubled
// desktop, and however short the main window: the cards scroll instead.
TEST(SmallWindows, CentredFixedAndInsideWithTheButtonInView) {
    for (const float scale : {1.0f, 2.0f})
    for (const float height : {840.0f, 640.0f, 480.0f}) {
        SCOPED_TRACE(::testing::Message() << "height " << height << ", scale " << scale);
        shell::HeadlessGui headless(ImVec2(1360, height), scale);
        theme::register_fonts(headless.gui().fonts());
        // The style is changed on a copy and handed back through set_style, before the first frame
        // is drawn.
        ImGuiStyle style = headless.gui().style();
        theme::apply_style(style);
        headless.gui().set_style(style);
        const PermissionList list{missing(PermissionKind::ScreenCapture), missing(PermissionKind::InputControl),
                                  missing(PermissionKind::TrayIcon), missing(PermissionKind::GlobalShortcuts)};
        PermissionsWindowFrame shown;
        const auto draw = [&](shell::Gui& gui) { shown = permissions_window(gui, list); };
        // ImGui sizes a window from the content measured in earlier frames, so a few frames pass
        // before its size and position are read.
        for (int i = 0; i < 4; ++i) headless.frame(draw);
        // ImGui finds a window by its full name, including the part after ## that is not
        // displayed.
        ImGuiWindow* w = ImGui::FindWindowByName("Set up Kivo##permissions");
        ASSERT_NE(w, nullptr);
        const float room = centred_window_room(height);
        EXPECT_LE(w->Size.y, room + 0.5f);
        // 680 is half of the 1360-point width; one point of tolerance allows for rounding.
        EXPECT_NEAR(w->Pos.x + w->Size.x / 2, 680, 1);
        EXPECT_NEAR(w->Pos.y + w->Size.y / 2, height / 2, 1);
        // A drag on its title moves nothing.
        const ImVec2 before = w->Pos;
        headless.io().MousePos = ImVec2(w->Pos.x + 60, w->Pos.y + 14);
        // A frame with the pointer resting on the title comes before the press, so that ImGui
        // already sees the window as hovered when the button goes down.
        headless.frame(draw);
        headless.io().MouseDown[0] = true;
        headless.frame(draw);
        // Moves 200 points right and down with the button held, far beyond ImGui's drag threshold,
        // so a movable window would clearly follow.
        headless.io().MousePos = ImVec2(w->Pos.x + 260, w->Pos.y + 214);
        headless.frame(draw);
        headless.io().MouseDown[0] = false;
        headless.frame(draw);
        EXPECT_EQ(w->Pos.x, before.x);
        EXPECT_EQ(w->Pos.y, before.y);
        // The whole button inside the window as it stands, nothing scrolled.
        ASSERT_EQ(labels(shown.buttons), (std::vector<std::string>{"Skip for now"}));
        EXPECT_EQ(w->Scroll.y, 0.0f);
        // Takes the button as reaching 17 points either side of its centre; both edges must fall
        // within the window.
        EXPECT_GT(shown.buttons[0].centre.y - 17, w->Pos.y);
        EXPECT_LE(shown.buttons[0].centre.y + 17, w->Pos.y + w->Size.y) << "the button is below the window's fold";
    }
}

TEST_F(Windows, StripSaysWhatIsMissing) {
    const PermissionList list{missing(PermissionKind::ScreenCapture), granted(PermissionKind::InputControl)};
    bool review = false;
    // The result is overwritten each frame and no click is simulated, so it must still be false
    // after the last one.
    const std::string text = frame([&](shell::Gui& gui) { review = permissions_strip(gui, list); }, 3);
    EXPECT_TRUE(has(text, "1 permission missing")) << text;
    EXPECT_TRUE(has(text, "Screen capture — without screen capture, captures come out blank.")) << text;
    EXPECT_FALSE(review);
}

}  // namespace
}  // namespace kivo::app
