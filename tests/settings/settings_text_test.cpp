// The Settings window's texts, colours and checks, worked out without a
// frame, and the drawing of its buttons that need no application.

#include <gtest/gtest.h>

#include "core/utf8.hpp"
#include "core/version.hpp"
#include "settings/settings_ui.hpp"
#include "settings/settings_window.hpp"
#include "shell/headless.hpp"
#include "theme/fonts_setup.hpp"
#include "theme/palette.hpp"
#include "theme/widgets.hpp"

namespace kivo::app {
namespace {

using config::CaptureAction;

// A path of up to 44 characters is shown whole, and a longer one keeps its first 43 and gets an
// ellipsis. So 43 letters plus "b" stay as they are, while 43 plus "bc" lose both last letters.
// Characters are counted, not bytes: 40 letters and four accented ones take 48 bytes but still
// fit.
TEST(SettingsTextTest, TheFolderIsCutBetweenCharacters) {
    const std::string e_acute = "\u00e9", pile = "\U0001F4A9";
    const std::string forty_three(43, 'a');
    struct Case {
        std::string folder, shown;
    };
    const Case cases[] = {
        {"/home/kim/Pictures/Kivo", "/home/kim/Pictures/Kivo"},
        {forty_three + "b", forty_three + "b"},
        {forty_three + "bc", forty_three + "…"},
        // The 43rd and 44th characters are two- and four-byte ones.
        {std::string(42, 'a') + e_acute + pile + "zz", std::string(42, 'a') + e_acute + "…"},
        {std::string(40, 'x') + e_acute + e_acute + e_acute + e_acute, std::string(40, 'x') + e_acute + e_acute +
                                                                             e_acute + e_acute},
        {std::string(43, 'x') + pile + pile, std::string(43, 'x') + "…"},
    };
    for (const Case& c : cases) {
        const std::string shown = folder_text(c.folder);
        EXPECT_EQ(shown, c.shown) << c.folder;
        // A cut made by bytes could leave half of a multi-byte character at the end, which this
        // catches. The length below is likewise taken after decoding, so the ellipsis counts as
        // one.
        EXPECT_TRUE(is_utf8(shown)) << c.folder;
        EXPECT_LE(decode_utf8(shown).size(), kFolderTextChars);
    }
}

TEST(SettingsTextTest, GifLineAndUpdateStatus) {
    EXPECT_EQ(gif_help_line(config::GifQuality::Small),
              "GIF recordings: up to 640 px · 10 fps · 64 colors. Smaller means lighter files.");
    EXPECT_EQ(gif_help_line(config::GifQuality::Balanced),
              "GIF recordings: up to 960 px · 12 fps · 128 colors. Smaller means lighter files.");
    EXPECT_EQ(gif_help_line(config::GifQuality::High),
              "GIF recordings: up to 1280 px · 15 fps · 256 colors. Smaller means lighter files.");

    // A running check wins over a version already found: the same "0.5.0" is passed here and in
    // the next line, and only the flag differs.
    EXPECT_EQ(update_status_text(true, "0.5.0"), (StatusText{"Checking…", theme::TEXT_MUTED}));
    EXPECT_EQ(update_status_text(false, "0.5.0"), (StatusText{"Kivo 0.5.0 is available", theme::TEXT}));
    // Without a found version the text names the running one. Only the text is compared, so the
    // colour is left open here.
    EXPECT_EQ(update_status_text(false, std::nullopt).text, "You have Kivo " + std::string(kVersion));
}

// ---- The shortcut rows.

TEST(KeyCapTest, TextsWidthsAndColours) {
    // The map starts without entries, and Image still shows a chord: a missing entry falls back to
    // the default. While recording, the prompt replaces whatever chord is set.
    config::Shortcuts map;
    EXPECT_EQ(key_cap_text(map, CaptureAction::Image, false), "Ctrl+Alt+C");
    EXPECT_EQ(key_cap_text(map, CaptureAction::Image, true), "Press keys…");
    // An empty string is not the same as a missing entry. It means no shortcut, so the cap says
    // "None" instead of falling back to the default.
    map[CaptureAction::Text] = "";
    EXPECT_EQ(key_cap_text(map, CaptureAction::Text, false), "None");
    // A chord that can't be parsed is shown like an empty one, not as its raw text.
    map[CaptureAction::Text] = "control+nonsense";
    EXPECT_EQ(key_cap_text(map, CaptureAction::Text, false), "None");
    // The stored order of modifiers does not reach the screen: Ctrl comes before Shift, and the
    // key code Digit5 is shortened to 5.
    map[CaptureAction::Text] = "shift+control+Digit5";
    EXPECT_EQ(key_cap_text(map, CaptureAction::Text, false), "Ctrl+Shift+5");

    // A text 70 wide gets a cap 24 wider, 94. The same margin around 10 would give only 34, so
    // short texts are held at a wider minimum.
    EXPECT_EQ(key_cap_width(10), 76);
    EXPECT_EQ(key_cap_width(70), 94);
    EXPECT_EQ(key_cap_fill(0), IM_COL32(0x24, 0x29, 0x34, 255));
    EXPECT_EQ(key_cap_fill(1), IM_COL32(0x2e, 0x34, 0x42, 255));
    // Samples two seconds of the pulse in steps of 0.05. 0.18 of 255 is 45.9 and 0.30 is 76.5, so
    // the bounds 45 and 77 accept both rounding and truncation.
    for (double time = 0; time < 2; time += 0.05) {
        const ImU32 fill = recording_cap_fill(time);
        const int alpha = int(fill >> IM_COL32_A_SHIFT);
        EXPECT_GE(alpha, 45);  // 0.18 of 255
        EXPECT_LE(alpha, 77);  // 0.30 of 255
        // The mask drops the alpha byte, so this says that only the opacity pulses while the
        // colour stays fixed.
        EXPECT_EQ(fill & 0x00FFFFFFu, IM_COL32(124, 92, 255, 0));
    }
}

TEST(KeyCapTest, WhenAnActionIsAtItsDefault) {
    config::Shortcuts map;
    EXPECT_TRUE(shortcut_at_default(map, CaptureAction::Color)) << "missing entry";
    EXPECT_FALSE(shortcuts_differ_from_defaults(config::default_shortcuts()));
    // The two checks treat a missing entry differently: for a single action it counts as the
    // default, but the comparison of whole maps sees an empty map as different.
    EXPECT_TRUE(shortcuts_differ_from_defaults(map)) << "a map without entries is not the defaults' map";
    map[CaptureAction::Text] = "";
    EXPECT_FALSE(shortcut_at_default(map, CaptureAction::Text)) << "empty";
    // The stored text is compared letter by letter, not as a parsed chord, so a capital C is
    // enough to make it differ from the spelling accepted below.
    map[CaptureAction::Text] = "Control+Alt+KeyT";
    EXPECT_FALSE(shortcut_at_default(map, CaptureAction::Text)) << "other letter case";
    map[CaptureAction::Text] = "control+alt+KeyT";
    EXPECT_TRUE(shortcut_at_default(map, CaptureAction::Text));
}

// Greyed at the defaults: a press there asks for nothing.
TEST(ResetAllShortcutsButton, AnswersOnlyWhenEnabled) {
    shell::HeadlessGui headless;
    theme::register_fonts(headless.gui().fonts());
    theme::Response drawn;
    bool pressed = false;
    auto draw = [&](bool enabled) {
        // The returned function outlives the call that made it, so enabled is captured by value; a
        // reference to that parameter would dangle. The results are captured by reference because
        // the test reads them after the frame.
        return [&, enabled](shell::Gui& gui) {
            ImGui::SetNextWindowPos(ImVec2(0, 0));
            ImGui::Begin("shortcuts");
            // The button call stands on the left of the "or" so that it runs in each frame. On the
            // right it would be skipped, and the button not drawn, once pressed is true.
            pressed = reset_all_shortcuts_button(gui, enabled) || pressed;
            // ImGui reports the rectangle of the last item, so it has to be read before anything
            // else is drawn.
            drawn.min = ImGui::GetItemRectMin();
            drawn.max = ImGui::GetItemRectMax();
            ImGui::End();
        };
    };
    // The first frame only finds out where the button lies, and pressed is cleared after it. Then
    // the mouse hovers, presses and releases in three separate frames, so that each state is seen
    // by a frame of its own.
    auto click = [&](bool enabled) {
        headless.frame(draw(enabled));
        pressed = false;
        const ImVec2 centre((drawn.min.x + drawn.max.x) / 2, (drawn.min.y + drawn.max.y) / 2);
        for (bool down : {false, true, false}) {
            headless.io().MousePos = centre;
            headless.io().MouseDown[0] = down;
            headless.frame(draw(enabled));
        }
        return pressed;
    };
    EXPECT_FALSE(click(false));
    // The same click on the enabled button has to succeed, which shows that the refusal above came
    // from the disabled state and not from a click that missed.
    EXPECT_TRUE(click(true));
}

}  // namespace
}  // namespace kivo::app
