// The set-up window, the warning strip, the start-up prompt and the About
// window: their texts, what each permission's card shows, what the buttons
// do, drawn in headless frames.

#include <gtest/gtest.h>

#include <imgui_internal.h>

#include <algorithm>
#include <string>
#include <vector>

#include "about/about_window.hpp"
#include "app/app_updates.hpp"
#include "fake_shell.hpp"
#include "fake_updates.hpp"
#include "permissions/permission_steps.hpp"
#include "permissions/permissions_window.hpp"
#include "shell/context_state.hpp"
#include "shell/headless.hpp"
#include "small_window/small_window.hpp"
#include "theme/fonts_setup.hpp"
#include "theme/startup_textures.hpp"
#include "theme/style.hpp"

namespace kivo::app {
namespace {

using platform::Permission;
using platform::PermissionKind;
using namespace std::chrono_literals;

constexpr Permission missing(PermissionKind kind) { return {kind, false}; }
constexpr Permission granted(PermissionKind kind) { return {kind, true}; }

TEST(PermissionStrip, LinesNameWhatIsMissing) {
    struct Case {
        PermissionList list;
        std::string title, detail;
    };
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
    EXPECT_FALSE(screen_capture_missing({granted(PermissionKind::ScreenCapture), missing(PermissionKind::TrayIcon)}));
}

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
        EXPECT_EQ(on.glyph, off.glyph);
    }
    EXPECT_EQ(permission_card(missing(PermissionKind::ScreenCapture)).glyph, "\xee\xb0\x88");  // U+EC08
    EXPECT_EQ(permission_card(missing(PermissionKind::InputControl)).glyph, "\xee\xad\x93");   // U+EB53
}

TEST(PermissionSteps, RecheckAfterSevenTenthsOfASecond) {
    const Clock::Instant t0{std::chrono::seconds(100)};
    EXPECT_TRUE(recheck_due(std::nullopt, t0));
    EXPECT_FALSE(recheck_due(t0, t0));
    EXPECT_FALSE(recheck_due(t0, t0 + 700ms));
    EXPECT_TRUE(recheck_due(t0, t0 + 701ms));
}

TEST(PermissionSteps, PromptOncePerSettingsFile) {
    config::Settings settings;
    PermissionsState nothing_missing{.list = {granted(PermissionKind::ScreenCapture)}};
    EXPECT_FALSE(startup_prompt(nothing_missing, settings));
    EXPECT_FALSE(nothing_missing.window_open);
    EXPECT_FALSE(settings.permissions_prompt_shown);
    EXPECT_TRUE(nothing_missing.prompt_decided);

    PermissionsState first{.list = {granted(PermissionKind::ScreenCapture), missing(PermissionKind::TrayIcon)}};
    EXPECT_TRUE(startup_prompt(first, settings));
    EXPECT_TRUE(first.window_open);
    EXPECT_TRUE(settings.permissions_prompt_shown);

    PermissionsState after_restart{.list = first.list};
    EXPECT_FALSE(startup_prompt(after_restart, settings));
    EXPECT_FALSE(after_restart.window_open);
}

TEST(PermissionSteps, ClosingClosesTheWindow) {
    PermissionsState state{.window_open = true};
    apply_permissions_outcome(state, {});
    EXPECT_TRUE(state.window_open);
    apply_permissions_outcome(state, {.close = true});
    EXPECT_FALSE(state.window_open);
}

// The program's fonts, style and logo in a headless context; each frame's
// logged texts are kept.
class Windows : public ::testing::Test {
protected:
    Windows() {
        theme::register_fonts(headless.gui().fonts());
        ImGuiStyle style = headless.gui().style();
        theme::apply_style(style);
        headless.gui().set_style(style);
        theme::create_startup_textures(headless.gui());
    }

    // A frame of `draw` with ImGui's text log on; `draw` is run several
    // times first so that fonts and right-aligned rows settle.
    template <typename Draw>
    std::string frame(Draw&& draw, int frames = 1) {
        std::string logged;
        for (int i = 0; i < frames; ++i) {
            headless.frame([&](shell::Gui& gui) {
                ImGui::Begin("host");
                ImGui::LogToBuffer();
                draw(gui);
                logged = ImGui::GetCurrentContext()->LogBuffer.c_str();
                ImGui::LogFinish();
                ImGui::End();
            });
        }
        return logged;
    }

    // Moves to `at`, presses and releases; `draw` runs in each frame.
    template <typename Draw>
    void click(ImVec2 at, Draw&& draw) {
        headless.io().MousePos = at;
        frame(draw);
        headless.io().MouseDown[0] = true;
        frame(draw);
        headless.io().MouseDown[0] = false;
        frame(draw);
    }

    shell::HeadlessGui headless;
};

std::vector<std::string> labels(const std::vector<ShownButton>& buttons) {
    std::vector<std::string> out;
    for (const ShownButton& b : buttons) out.push_back(b.label);
    return out;
}

bool has(const std::string& text, std::string_view part) { return text.find(part) != std::string::npos; }

TEST_F(Windows, SetUpWindowShowsEachCardAndItsButtons) {
    // A card only tells what is missing and what to install: "Enable"
    // switched nothing on and its "Restart Kivo" could not help.
    struct Case {
        PermissionList list;
        std::vector<std::string> buttons;
    };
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
            for (std::size_t at = text.find(word); at != std::string::npos; at = text.find(word, at + 1)) ++n;
            return n;
        };
        EXPECT_EQ(count("Not enabled"), missing_count(c.list));
        EXPECT_EQ(count("Enabled"), c.list.size() - missing_count(c.list));
        EXPECT_EQ(has(text, "Optional"), std::ranges::any_of(c.list, [](const Permission& p) {
                      return p.kind == PermissionKind::InputControl;
                  }));
    }
}

// "Set up Kivo" and About stand at the main window's centre and stay there
// when dragged; in a main window too short for all four cards the window
// keeps inside it between the top bar's band and its mirror, and its
// buttons are reached by scrolling instead of being cut.
TEST(SmallWindows, CentredFixedAndInsideEvenAShortMainWindow) {
    for (const float height : {840.0f, 640.0f, 480.0f}) {
        SCOPED_TRACE(height);
        shell::HeadlessGui headless(ImVec2(1000, height));
        theme::register_fonts(headless.gui().fonts());
        ImGuiStyle style = headless.gui().style();
        theme::apply_style(style);
        headless.gui().set_style(style);
        const PermissionList list{missing(PermissionKind::ScreenCapture), missing(PermissionKind::InputControl),
                                  missing(PermissionKind::TrayIcon), missing(PermissionKind::GlobalShortcuts)};
        PermissionsWindowFrame shown;
        const auto draw = [&](shell::Gui& gui) { shown = permissions_window(gui, list); };
        for (int i = 0; i < 4; ++i) headless.frame(draw);
        ImGuiWindow* w = ImGui::FindWindowByName("Set up Kivo##permissions");
        ASSERT_NE(w, nullptr);
        const float room = centred_window_room(height);
        EXPECT_LE(w->Size.y, room + 0.5f);
        EXPECT_NEAR(w->Pos.x + w->Size.x / 2, 500, 1);
        EXPECT_NEAR(w->Pos.y + w->Size.y / 2, height / 2, 1);
        // A drag on its title moves nothing.
        const ImVec2 before = w->Pos;
        headless.io().MousePos = ImVec2(w->Pos.x + 60, w->Pos.y + 14);
        headless.frame(draw);
        headless.io().MouseDown[0] = true;
        headless.frame(draw);
        headless.io().MousePos = ImVec2(w->Pos.x + 260, w->Pos.y + 214);
        headless.frame(draw);
        headless.io().MouseDown[0] = false;
        headless.frame(draw);
        EXPECT_EQ(w->Pos.x, before.x);
        EXPECT_EQ(w->Pos.y, before.y);
        // Its button is in the window, or below its bottom with room to scroll to it.
        ASSERT_EQ(labels(shown.buttons), (std::vector<std::string>{"Skip for now"}));
        const float bottom = w->Pos.y + w->Size.y;
        if (shown.buttons[0].centre.y > bottom) EXPECT_GT(w->ScrollMax.y, 0.0f);
        else EXPECT_GT(shown.buttons[0].centre.y, w->Pos.y);
    }
}

TEST_F(Windows, StripSaysWhatIsMissing) {
    const PermissionList list{missing(PermissionKind::ScreenCapture), granted(PermissionKind::InputControl)};
    bool review = false;
    const std::string text = frame([&](shell::Gui& gui) { review = permissions_strip(gui, list); }, 3);
    EXPECT_TRUE(has(text, "1 permission missing")) << text;
    EXPECT_TRUE(has(text, "Screen capture — without screen capture, captures come out blank.")) << text;
    EXPECT_FALSE(review);
}

TEST_F(Windows, AboutShowsWhatKivoIsAndALinkOnlyForANewerVersion) {
    AboutFrame shown;
    std::string text = frame([&](shell::Gui& gui) {
        shown = {};
        about_window_body(gui, std::nullopt, shown);
    }, 3);
    EXPECT_TRUE(has(text, version_line())) << text;
    EXPECT_TRUE(has(text, kTagline));
    EXPECT_TRUE(has(text, kFeatureLine));
    for (std::string_view line : kBuiltWith) EXPECT_TRUE(has(text, line));
    EXPECT_TRUE(has(text, "MP4 video is encoded with x264 and decoded with libavcodec."));
    for (const Credit& credit : kCredits) {
        EXPECT_TRUE(has(text, credit.item));
        EXPECT_TRUE(has(text, credit.credit));
    }
    EXPECT_FALSE(has(text, "is available"));
    EXPECT_FALSE(shown.link_centre);

    std::vector<AboutFrame> frames;
    const auto newer = [&](shell::Gui& gui) {
        frames.emplace_back();
        about_window_body(gui, "0.5.0", frames.back());
    };
    frame(newer, 3);
    ASSERT_TRUE(frames.back().link_centre);
    const ImVec2 link = *frames.back().link_centre;
    frames.clear();
    click(link, newer);
    ASSERT_EQ(frames.size(), 3u);
    EXPECT_TRUE(frames[2].open_download);
    EXPECT_FALSE(frames[2].close);
    EXPECT_FALSE(frames[0].open_download || frames[1].open_download);
    EXPECT_EQ(newer_version_link("0.5.0"), "Kivo 0.5.0 is available — download");
    EXPECT_EQ(download_page_address(), "https://kivo.app/#download");
}

// A window drawn in the frame just run.
// (A child window's name holds its own after its parent's.)
bool window_shown(std::string_view name) {
    for (const ImGuiWindow* window : ImGui::GetCurrentContext()->Windows)
        if (window->Active && std::string_view(window->Name).find(name) != std::string_view::npos) return true;
    return false;
}

TEST(AppPermissions, PromptWaitsForASettledListAndComesOncePerSettingsFile) {
    testing::AppFixture f;
    // Before the desktop has been looked at, nothing counts as missing.
    f.permissions->list = {granted(PermissionKind::ScreenCapture), granted(PermissionKind::TrayIcon)};
    f.permissions->settled = false;
    f.clock->advance(1s);
    f.frame();
    EXPECT_FALSE(f.app->permissions.window_open);
    EXPECT_TRUE(f.saved_settings.empty());
    EXPECT_FALSE(window_shown("Set up Kivo##permissions"));

    // Settled within the 0.7 s since the last look: the prompt looks again.
    f.permissions->list = {granted(PermissionKind::ScreenCapture), missing(PermissionKind::TrayIcon)};
    f.permissions->settled = true;
    f.frame();
    f.frame();
    EXPECT_TRUE(f.app->permissions.window_open);
    EXPECT_TRUE(window_shown("Set up Kivo##permissions"));
    ASSERT_EQ(f.saved_settings.size(), 1u);
    EXPECT_TRUE(f.saved_settings[0].permissions_prompt_shown);

    // Skipped, and the program started again over the saved settings.
    f.app->permissions.window_open = false;
    f.frame();
    EXPECT_FALSE(window_shown("Set up Kivo##permissions"));
    f.app.reset();
    AppServices again = f.services();
    again.load_settings = [saved = f.saved_settings.back()] { return saved; };
    f.app = std::make_unique<App>(f.headless.gui(), again);
    for (int i = 0; i < 3; ++i) f.frame();
    EXPECT_FALSE(f.app->permissions.window_open);
    EXPECT_EQ(f.saved_settings.size(), 1u);
    EXPECT_EQ(missing_count(f.app->permissions.list), 1u);  // the strip still offers the window
}

TEST(AppPermissions, NothingMissingChangesNothing) {
    testing::AppFixture f;
    f.permissions->list = {granted(PermissionKind::ScreenCapture), granted(PermissionKind::TrayIcon)};
    for (int i = 0; i < 3; ++i) f.frame();
    EXPECT_FALSE(f.app->permissions.window_open);
    EXPECT_TRUE(f.saved_settings.empty());
    EXPECT_FALSE(window_shown("##permissions-strip"));
}

TEST(AppPermissions, TheListIsLookedAtAgainAfterSevenTenthsOfASecond) {
    testing::AppFixture f;
    EXPECT_EQ(f.permissions->hotkeys_connected.size(), 1u);  // the start-up check
    f.frame();
    const std::size_t at_start = f.permissions->hotkeys_connected.size();  // and the prompt's
    f.clock->advance(700ms);
    f.frame();
    EXPECT_EQ(f.permissions->hotkeys_connected.size(), at_start);
    f.permissions->list = {missing(PermissionKind::ScreenCapture)};
    f.clock->advance(1ms);
    f.frame();
    ASSERT_EQ(f.permissions->hotkeys_connected.size(), at_start + 1);
    EXPECT_FALSE(f.permissions->hotkeys_connected.back());  // no hot-key facility here
    EXPECT_EQ(f.app->permissions.list, f.permissions->list);
    // Only while the main window shows.
    f.app->window_state = WindowState::Hidden;
    f.clock->advance(2s);
    f.frame();
    EXPECT_EQ(f.permissions->hotkeys_connected.size(), at_start + 1);
}

// Screen capture can come back while nothing else asks for frames: while it
// is missing and the set-up window is closed, a frame is asked for within a
// second, so that the strip follows.
TEST(AppPermissions, WhileScreenCaptureIsMissingAFrameComesWithinASecond) {
    struct Case {
        const char* name;
        std::vector<Permission> list;
        bool window_open;
        bool frame_within_a_second;
    };
    const Case cases[] = {
        {"screen capture missing", {missing(PermissionKind::ScreenCapture)}, false, true},
        {"only the tray missing", {granted(PermissionKind::ScreenCapture), missing(PermissionKind::TrayIcon)}, false,
         false},
        {"the set-up window shows it", {missing(PermissionKind::ScreenCapture)}, true, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        testing::AppFixture f;
        f.permissions->list = c.list;
        f.clock->advance(1s);
        for (int i = 0; i < 3; ++i) f.frame();
        f.app->permissions.window_open = c.window_open;
        for (int i = 0; i < 3; ++i) f.frame();

        shell::detail::ContextState& state = *f.headless.gui().context().state();
        state.next_repaint.reset();
        f.frame();
        const auto after = std::chrono::steady_clock::now();
        const bool asked = state.next_repaint && *state.next_repaint <= after + 1s;
        EXPECT_EQ(asked, c.frame_within_a_second);
    }
}

TEST(AppPermissions, TheStripShowsWhileSomethingIsMissing) {
    testing::AppFixture f;
    f.permissions->list = {missing(PermissionKind::ScreenCapture)};
    f.clock->advance(1s);
    for (int i = 0; i < 3; ++i) f.frame();
    EXPECT_TRUE(window_shown("##permissions-strip"));
    f.permissions->list = {granted(PermissionKind::ScreenCapture)};
    f.clock->advance(1s);
    f.frame();
    EXPECT_FALSE(window_shown("##permissions-strip"));
}

TEST(AppAbout, TheCommandOpensTheWindowWhichNothingCarriesOver) {
    testing::AppFixture f;
    f.frame();
    EXPECT_FALSE(window_shown("About Kivo##about"));
    f.app->command_sender().send(AppCommand::About);
    f.frame();
    f.frame();
    EXPECT_TRUE(f.app->about_open);
    EXPECT_TRUE(window_shown("About Kivo##about"));
    f.app->about_open = false;
    f.frame();
    EXPECT_FALSE(window_shown("About Kivo##about"));
}

// Whether the pointer at `at` is on the About window's download link, in the frame just run.
bool on_download_link(testing::AppFixture& f, ImVec2 at) {
    f.headless.io().MousePos = at;
    f.frame();
    const ImGuiID hovered = ImGui::GetCurrentContext()->HoveredId;
    for (ImGuiWindow* window : ImGui::GetCurrentContext()->Windows)
        if (std::string_view(window->Name).find("About Kivo##about") != std::string_view::npos &&
            hovered == ImHashStr("##download-link", 0, window->ID))
            return true;
    return false;
}

// Down the About window's middle: where the download link is, if anywhere.
std::optional<ImVec2> download_link(testing::AppFixture& f) {
    const ImGuiWindow* w = ImGui::FindWindowByName("About Kivo##about");
    if (!w) return std::nullopt;
    const ImVec2 pos = w->Pos, size = w->Size;
    for (float y = pos.y; y < pos.y + size.y; y += 3)
        if (on_download_link(f, ImVec2(pos.x + size.x / 2, y))) return ImVec2(pos.x + size.x / 2, y);
    return std::nullopt;
}

TEST(AppAbout, TheDownloadLinkShowsOnlyWhileANewerVersionIsKnown) {
    testing::AppFixture f;
    testing::FakeUpdates updates(f.folder.path());
    updates.install(f.app->services.updates);
    f.app->about_open = true;
    f.frame();
    f.frame();
    EXPECT_FALSE(download_link(f)) << "nothing newer known";

    f.app->updates.latest = testing::offer("0.5.0");
    f.frame();
    const auto link = download_link(f);
    ASSERT_TRUE(link);
    f.headless.io().MouseDown[0] = true;
    f.frame();
    f.headless.io().MouseDown[0] = false;
    f.frame();
    EXPECT_EQ(updates.opened, std::vector<std::string>{"https://kivo.app/#download"});
    EXPECT_TRUE(f.app->about_open);

    f.app->updates.latest.reset();  // a later check found nothing newer
    f.frame();
    EXPECT_FALSE(download_link(f));
}

}  // namespace
}  // namespace kivo::app
