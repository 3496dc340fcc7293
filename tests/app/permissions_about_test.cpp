// The application's side of the set-up window and the About window: the
// start-up prompt waits for the list, the list is looked at again while the
// window shows, the strip leaves the home screen where it is, the About
// command and the download link reach the App.

#include <gtest/gtest.h>

#include <imgui_internal.h>

#include <algorithm>
#include <cfloat>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "app/app_updates.hpp"
#include "fake_shell.hpp"
#include "fake_updates.hpp"
#include "permissions/permission_steps.hpp"
#include "shell/context_state.hpp"

namespace kivo::app {
namespace {

using platform::Permission;
using platform::PermissionKind;
using namespace std::chrono_literals;

constexpr Permission missing(PermissionKind kind) { return {kind, false}; }
constexpr Permission granted(PermissionKind kind) { return {kind, true}; }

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
// is missing, a frame is asked for within a second, so that the strip
// follows; and while the set-up window is open, whatever is missing, so
// that its cards follow a tray that appears without any input.
TEST(AppPermissions, WhileScreenCaptureIsMissingOrTheWindowIsOpenAFrameComesWithinASecond) {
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
        {"the set-up window shows it", {missing(PermissionKind::ScreenCapture)}, true, true},
        {"the set-up window shows a missing tray",
         {granted(PermissionKind::ScreenCapture), missing(PermissionKind::TrayIcon)}, true, true},
        {"the set-up window shows nothing missing", {granted(PermissionKind::ScreenCapture)}, true, true},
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

// Where everything the home screen drew went, and the lowest of the strip's
// and the highest of the home screen's opaque drawing (its pill is faint).
struct HomeDrawing {
    std::vector<std::pair<float, float>> corners;
    float highest_opaque = FLT_MAX;
};

HomeDrawing home_drawing() {
    HomeDrawing drawn;
    for (const ImGuiWindow* window : ImGui::GetCurrentContext()->Windows) {
        if (!window->Active || std::string_view(window->Name).find("##home") == std::string_view::npos) continue;
        for (const ImDrawVert& v : window->DrawList->VtxBuffer) {
            drawn.corners.emplace_back(v.pos.x, v.pos.y);
            if ((v.col >> IM_COL32_A_SHIFT) == 0xFF) drawn.highest_opaque = std::min(drawn.highest_opaque, v.pos.y);
        }
    }
    return drawn;
}

float strip_bottom() {
    for (const ImGuiWindow* window : ImGui::GetCurrentContext()->Windows)
        if (window->Active && std::string_view(window->Name).find("##permissions-strip") != std::string_view::npos)
            return window->Pos.y + window->Size.y;
    return -1;
}

// The strip comes and goes as the tray does: the home screen's tiles stay
// where they are, at the usual and the smallest window size, and the strip
// covers none of the home screen.
TEST(AppPermissions, TheStripMovesAndCoversNothingOfTheHomeScreen) {
    for (const ImVec2 size : {ImVec2(1360, 840), ImVec2(1300, 640)}) {
        SCOPED_TRACE(std::to_string(int(size.x)) + "x" + std::to_string(int(size.y)));
        testing::AppFixture f(size);
        const auto with_tray = [&](bool tray) {
            f.permissions->list = {granted(PermissionKind::ScreenCapture), {PermissionKind::TrayIcon, tray}};
            f.clock->advance(1s);
            f.frame();
            f.app->permissions.window_open = false;  // the start-up prompt
            for (int i = 0; i < 3; ++i) f.frame();
            return home_drawing();
        };
        const HomeDrawing without_strip = with_tray(true);
        ASSERT_FALSE(without_strip.corners.empty()) << "no home screen";
        ASSERT_LT(strip_bottom(), 0) << "a strip with nothing missing";

        const HomeDrawing with_strip = with_tray(false);
        ASSERT_GT(strip_bottom(), 0) << "no strip";
        EXPECT_EQ(with_strip.corners, without_strip.corners) << "the home screen moved";
        EXPECT_LE(strip_bottom(), with_strip.highest_opaque) << "the strip covers the home screen";

        EXPECT_EQ(with_tray(true).corners, without_strip.corners) << "the home screen moved back";
    }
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
    EXPECT_EQ(download_page_address(), "https://kivo.app/#download");
    EXPECT_TRUE(f.app->about_open);

    f.app->updates.latest.reset();  // a later check found nothing newer
    f.frame();
    EXPECT_FALSE(download_link(f));
}

}  // namespace
}  // namespace kivo::app
