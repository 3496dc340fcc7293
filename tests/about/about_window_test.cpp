// The About window: what it says, and its link to a newer version, drawn
// in headless frames and clicked.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "about/about_window.hpp"
#include "test_support/themed_frames.hpp"

namespace kivo::app {
namespace {

using test_support::has;
using Windows = test_support::ThemedFrames;

// Draws the window's body first without a newer version and then with one, and clicks the link
// where the drawn frame reported it.
TEST_F(Windows, AboutShowsWhatKivoIsAndALinkOnlyForANewerVersion) {
    AboutFrame shown;
    std::string text = frame([&](shell::Gui& gui) {
        // The body runs once a frame, so the result is emptied each time and the checks below see
        // the last frame alone.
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
    // Drops the frames drawn to find the link, so that indices 0 to 2 below are the frames of the
    // click.
    frames.clear();
    click(link, newer);
    ASSERT_EQ(frames.size(), 3u);
    EXPECT_TRUE(frames[2].open_download);
    EXPECT_FALSE(frames[2].close);
    // The request comes in the last frame alone; one repeated over several frames would ask for
    // the download more than once.
    EXPECT_FALSE(frames[0].open_download || frames[1].open_download);
    EXPECT_EQ(newer_version_link("0.5.0"), "Kivo 0.5.0 is available — download");
}

}  // namespace
}  // namespace kivo::app
