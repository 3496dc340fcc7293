// Where the notice rests in the drawn window: never over a control that the
// person may want next. Above the player's controls row, and beside the
// Settings window rather than over its sections, at the usual and at the
// smallest window size.

#include <gtest/gtest.h>

#include <imgui_internal.h>

#include <string>
#include <string_view>

#include "fake_shell.hpp"
#include "theme/drawn_boxes.hpp"
#include "theme/palette.hpp"

namespace kivo::app {
namespace {

using namespace std::chrono_literals;
using test::Box;

const ImVec2 kUsual(1360, 840);
const ImVec2 kSmallest(1300, 640);

const char* const kNotices[] = {
    "No image on the clipboard",
    "Couldn't check for updates: Could not resolve host: kivo.app",
    "Cannot keep captures in /home/someone/Pictures/Kivo/.kivo: it holds the originals of the captures beside it, "
    "and deleting one of them would delete a capture",
};

std::string size_name(ImVec2 size) { return std::to_string(int(size.x)) + "x" + std::to_string(int(size.y)); }

// The notice's card as the frame drew it, at rest: its fill over everything.
std::optional<Box> notice_card(const ImDrawData* data) {
    const ImDrawList* top = test::foreground_list(data);
    if (!top) return std::nullopt;
    return test::bounds(test::triangle_boxes(*top, theme::SURFACE_HOVER.u32(), test::Fill::Flat));
}

Box box_of(const ImGuiWindow& w) { return {w.Pos.x, w.Pos.y, w.Pos.x + w.Size.x, w.Pos.y + w.Size.y}; }

// A child window drawn in the frame just run whose name holds `name` (a
// child's name holds its own after its parent's).
std::optional<Box> child_box(std::string_view name) {
    for (const ImGuiWindow* w : ImGui::GetCurrentContext()->Windows)
        if (w->Active && std::string_view(w->Name).find(name) != std::string_view::npos) return box_of(*w);
    return std::nullopt;
}

std::optional<Box> window_box(const char* name) {
    const ImGuiWindow* w = ImGui::FindWindowByName(name);
    if (!w || !w->Active) return std::nullopt;
    return box_of(*w);
}

// Sets the notice and draws frames until it rests, faded in; the last frame's drawing.
ImDrawData* notice_at_rest(testing::AppFixture& f, const std::string& text) {
    f.app->set_error(text);
    f.frame();
    f.clock->advance(1s);
    f.frame();
    return f.frame();
}

// The card the frame drew stands clear of `control` and inside the window.
void expect_card_clear_of(const ImDrawData* data, const std::optional<Box>& control, ImVec2 size) {
    const auto card = notice_card(data);
    ASSERT_TRUE(control) << "no control to keep clear of";
    ASSERT_TRUE(card) << "no notice";
    EXPECT_FALSE(card->intersects(*control))
        << "the card spans " << card->left << ".." << card->right << " × " << card->top << ".." << card->bottom
        << "; the control " << control->left << ".." << control->right << " × " << control->top << ".."
        << control->bottom;
    EXPECT_TRUE((Box{0, 0, size.x, size.y}.contains(*card))) << "the card leaves the window";
}

TEST(NoticePlace, RestsAboveThePlayersControlsRow) {
    for (const ImVec2 size : {kUsual, kSmallest}) {
        testing::AppFixture f(size);
        f.app->open_item = testing::player_item(f.folder.path() / "clip.mp4");
        for (const char* text : kNotices) {
            SCOPED_TRACE(size_name(size) + ": " + text);
            const ImDrawData* data = notice_at_rest(f, text);
            expect_card_clear_of(data, child_box("player-transport"), size);
        }
    }
}

TEST(NoticePlace, StandsBesideTheSettingsWindow) {
    for (const ImVec2 size : {kUsual, kSmallest}) {
        testing::AppFixture f(size);
        for (const SettingsTab tab :
             {SettingsTab::General, SettingsTab::Video, SettingsTab::Guide, SettingsTab::Shortcuts}) {
            f.app->settings_window = {true, tab};
            for (const char* text : kNotices) {
                SCOPED_TRACE(size_name(size) + ", tab " + std::to_string(int(tab)) + ": " + text);
                const ImDrawData* data = notice_at_rest(f, text);
                expect_card_clear_of(data, window_box("Settings"), size);
            }
        }
    }
}

// Without a window over the panels the notice stands where it always did:
// centred, 186 points above the window's bottom edge.
TEST(NoticePlace, StandsCentredWithNothingInTheWay) {
    testing::AppFixture f(kUsual);
    const auto card = notice_card(notice_at_rest(f, kNotices[0]));
    ASSERT_TRUE(card);
    EXPECT_NEAR(card->bottom, kUsual.y - 186, 1.0f);
    EXPECT_NEAR((card->left + card->right) / 2, kUsual.x / 2, 1.0f);
}

}  // namespace
}  // namespace kivo::app
