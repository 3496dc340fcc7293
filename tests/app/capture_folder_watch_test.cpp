// Files another program brings into the capture folder, with the application
// idle: the folder's watch wakes it, and the file is listed in that frame, or
// in the frame asked for when the gap after the last listing ends. The watch
// follows the folder the user chooses.

#include <algorithm>
#include <fstream>

#include <gtest/gtest.h>

#include "fake_shell.hpp"
#include "shell/context_state.hpp"
#include "test_support/process.hpp"

namespace kivo::app {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using Steady = std::chrono::steady_clock;

class CaptureFolderWatchTest : public ::testing::Test, public testing::AppFixture {
protected:
    void SetUp() override {
        AppServices s = services();
        s.watch_capture_folder = library::FolderWatch::start;
        app = std::make_unique<App>(headless.gui(), std::move(s));
        for (int i = 0; i < 3; ++i) frame();
    }

    // The earliest frame asked for since the last call.
    std::optional<Steady::time_point> take_frame_asked() {
        std::lock_guard lock(state.mutex);
        return std::exchange(state.next_repaint, std::nullopt);
    }
    // Waits for the watch to wake the frame loop: a frame asked for now,
    // not one at a time to come (such as the update check's).
    bool woken() {
        return test_support::wait_until([&] {
            std::lock_guard lock(state.mutex);
            return state.next_repaint && *state.next_repaint <= Steady::now();
        });
    }
    bool listed(const std::string& name) const {
        return std::ranges::any_of(app->library_state.items,
                                   [&](const library::LibraryItem& item) { return item.name == name; });
    }

    shell::detail::ContextState& state = *headless.gui().context().state();
};

TEST_F(CaptureFolderWatchTest, AFileThatLandsWhileIdleIsListedInTheFrameItWakes) {
    (void)take_frame_asked();
    clock->advance(6s);  // idle since the last listing
    std::ofstream(app->settings.save_dir / "brought.png") << "a picture";
    ASSERT_TRUE(woken()) << "the file came and nothing woke the application";
    (void)take_frame_asked();
    frame();
    EXPECT_TRUE(listed("brought.png"));
}

TEST_F(CaptureFolderWatchTest, AFileThatLandsSoonAfterAListingIsListedWhenTheGapEnds) {
    clock->advance(6s);
    frame();  // listed now
    clock->advance(2s);
    (void)take_frame_asked();

    std::ofstream(app->settings.save_dir / "brought.png") << "a picture";
    ASSERT_TRUE(woken());
    (void)take_frame_asked();
    const Steady::time_point before = Steady::now();
    frame();
    const Steady::time_point after = Steady::now();
    EXPECT_FALSE(listed("brought.png")) << "listed again within 5 s";
    const auto asked = take_frame_asked();
    ASSERT_TRUE(asked) << "no frame is asked for to list it";
    EXPECT_GE(*asked, before + 3s);
    EXPECT_LE(*asked, after + 3001ms);

    clock->advance(3001ms);
    frame();
    EXPECT_TRUE(listed("brought.png"));
}

TEST_F(CaptureFolderWatchTest, TheWatchFollowsTheChosenFolder) {
    const fs::path chosen = folder.path() / "chosen";
    fs::create_directories(chosen);
    app->ask_for_save_folder();
    answer_dialog(0, chosen);
    frame();
    ASSERT_EQ(app->settings.save_dir, chosen);

    clock->advance(6s);
    (void)take_frame_asked();
    std::ofstream(chosen / "brought.png") << "a picture";
    ASSERT_TRUE(woken());
    frame();
    EXPECT_TRUE(listed("brought.png"));
}

}  // namespace
}  // namespace kivo::app
