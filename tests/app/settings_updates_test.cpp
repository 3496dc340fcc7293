// The Settings window's Updates row: what it offers for each state of the
// updater, and that a press does its work in the frame the toolkit reports
// the click.

#include <gtest/gtest.h>
#include <imgui_internal.h>

#include "fake_updates.hpp"
#include "settings_window_fixture.hpp"
#include "theme/palette.hpp"
#include "update_ui/update_banner.hpp"

namespace kivo::app {
namespace {

class SettingsUpdatesTest : public testing::SettingsWindowTest, public testing::FakeUpdates {
protected:
    SettingsUpdatesTest() : FakeUpdates(folder.path()) { install(app->services.updates); }

    // Down and up on `at`; `on_release` runs right after the frame in which the toolkit reports the click.
    void press(ImVec2 at, const std::function<void()>& before_release, const std::function<void()>& on_release) {
        pointer(at);
        frame();
        pointer(at, true);
        frame();
        before_release();
        pointer(at, false);
        frame();
        on_release();
        pointer_away();
        frame();
    }

    ImVec2 button_at(const std::string& id) { return find(id_of(id), -40, false); }
    bool offers(const std::string& id) { return button_at(id).x >= 0; }

    // Vertices the Settings window drew in the muted text colour, the spinner's, in its right 60 points.
    std::size_t muted_at_right_end() {
        const ImGuiWindow* w = window();
        std::size_t n = 0;
        for (const ImDrawVert& v : w->DrawList->VtxBuffer)
            if (v.col == theme::TEXT_MUTED.u32() && v.pos.x > w->Pos.x + w->Size.x - 60) ++n;
        return n;
    }

    static constexpr const char* kCheckNow = "Check now##action";
    static constexpr const char* kUpdateNow = "Update now##action\uE43E";
    static constexpr const char* kDownload = "Download##action\uE89E";
};

TEST_F(SettingsUpdatesTest, CheckNowStartsAManualCheck) {
    EXPECT_FALSE(offers(kUpdateNow));
    EXPECT_FALSE(offers(kDownload));
    const ImVec2 at = button_at(kCheckNow);
    ASSERT_GE(at.x, 0) << "no Check now before anything newer is known";
    press(at, [&] { EXPECT_TRUE(checks.empty()); }, [&] { EXPECT_EQ(checks.size(), 1u); });
    EXPECT_TRUE(app->updates.checker->running());

    // Manual: the answer is told even when nothing is newer.
    checks.back().send(update::UpToDate{});
    frame();
    ASSERT_TRUE(app->toast);
    EXPECT_TRUE(app->toast->text.ends_with(" is the latest version")) << app->toast->text;
    EXPECT_TRUE(offers(kCheckNow));
}

TEST_F(SettingsUpdatesTest, UpdateNowOrDownloadAsTheProgramFileAllows) {
    // Put off in the banner, the version is still offered here.
    app->settings.dismissed_update = "0.5.0";
    writable = false;
    app->updates.latest = testing::offer("0.5.0");
    frame();
    EXPECT_FALSE(offers(kCheckNow));
    EXPECT_FALSE(offers(kUpdateNow));
    const ImVec2 download_at = button_at(kDownload);
    ASSERT_GE(download_at.x, 0);
    press(download_at, [&] { EXPECT_TRUE(opened.empty()); },
          [&] { EXPECT_EQ(opened, std::vector<std::string>{"https://kivo.app/#download"}); });
    EXPECT_TRUE(requests.empty());

    writable = true;
    frame();
    EXPECT_FALSE(offers(kDownload));
    const ImVec2 update_at = button_at(kUpdateNow);
    ASSERT_GE(update_at.x, 0);
    press(update_at, [&] { EXPECT_TRUE(requests.empty()); }, [&] { EXPECT_EQ(requests.size(), 1u); });
    EXPECT_EQ(opened.size(), 1u) << "no page for an update made in place";
    ASSERT_EQ(requests.size(), 1u);
    EXPECT_EQ(requests[0].url, "https://kivo.test/Kivo-0.5.0.AppImage");
}

TEST_F(SettingsUpdatesTest, OnlyASpinnerWhileTheDownloadRuns) {
    app->updates.latest = testing::offer("0.5.0");
    frame();
    const std::size_t muted_before = muted_at_right_end();
    app->start_update_download();
    // (A verified download, the other view, is installed by the next idle frame here; the table above has it.)
    *download = update::Downloading{0.5f};
    frame();
    frame();
    EXPECT_GT(muted_at_right_end(), muted_before) << "the spinner turns at the row's end";
    EXPECT_FALSE(offers(kUpdateNow));
    EXPECT_FALSE(offers(kDownload));
    EXPECT_FALSE(offers(kCheckNow));

    // A failed download brings the button back.
    *download = update::Failed{"the download was cut short"};
    frame();
    EXPECT_TRUE(offers(kUpdateNow));
}

}  // namespace
}  // namespace kivo::app
