#include <gtest/gtest.h>

#include <fstream>

#include "fake_shell.hpp"
#include "recording_ui/recording_frame.hpp"
#include "test_support/private_display.hpp"

namespace kivo::app {
namespace {

namespace fs = std::filesystem;

struct LibraryCase {
    const char* name;
    std::vector<const char*> files;
};

class StartupFontsTest : public ::testing::TestWithParam<LibraryCase>, public testing::AppFixture {};

// The fonts built before the first frame are the ones that frame draws with:
// one it lacked would be drawn with a stand-in first and cost the start-up
// another atlas build before the window could show.
TEST_P(StartupFontsTest, TheIdleMainWindowsFramesFindTheirFontsBuilt) {
    for (const char* file : GetParam().files) std::ofstream(folder / "Kivo" / file) << "x";
    app->refresh_library();
    shell::Fonts& fonts = headless.gui().fonts();
    prepare_fonts(fonts);
    ASSERT_TRUE(fonts.build_if_needed().has_value());
    for (int i = 0; i < 3; ++i) {
        frame();
        EXPECT_FALSE(fonts.pending()) << "frame " << i << " asked for " << testing::waiting_fonts(fonts);
    }
}

// The program starts with a first atlas of fewer fonts and characters: the
// idle window's frames find everything they draw in it, so that the window
// is shown with its first frame, not after the whole atlas.
TEST_P(StartupFontsTest, TheIdleMainWindowsFramesDrawFromTheFirstAtlasAlone) {
    for (const char* file : GetParam().files) std::ofstream(folder / "Kivo" / file) << "x";
    app->refresh_library();
    shell::Fonts& fonts = headless.gui().fonts();
    prepare_fonts(fonts);
    ASSERT_TRUE(fonts.build_first(first_frame_fonts()).has_value());
    for (int i = 0; i < 3; ++i) {
        frame();
        EXPECT_FALSE(fonts.pending()) << "frame " << i << " asked for " << testing::waiting_fonts(fonts);
        EXPECT_FALSE(fonts.shows_missing_glyph(*ImGui::GetDrawData())) << "frame " << i;
    }
    EXPECT_TRUE(fonts.has_aside()) << "the rest of the fonts is still to come";
}

INSTANTIATE_TEST_SUITE_P(Libraries, StartupFontsTest,
                         ::testing::Values(LibraryCase{"Empty", {}},
                                           LibraryCase{"OneOfEachKind", {"a.png", "b.mp4", "c.html"}}),
                         [](const auto& info) { return std::string(info.param.name); });

// How the atlas was built before the capture: whole, or as the program
// starts, the first atlas alone or with the rest taken in.
enum class StartUp { Whole, FirstAtlas, RestTakenIn };

class StartupFontsCaptureTest : public ::testing::TestWithParam<StartUp>, public testing::AppFixture {
protected:
    // The fonts built as the parameter starts the program, the idle window
    // drawn with them.
    shell::Fonts& start_fonts() {
        shell::Fonts& fonts = headless.gui().fonts();
        prepare_fonts(fonts);
        if (GetParam() == StartUp::Whole) {
            EXPECT_TRUE(fonts.build_if_needed().has_value());
        } else {
            EXPECT_TRUE(fonts.build_first(first_frame_fonts()).has_value());
        }
        frame();
        if (GetParam() == StartUp::RestTakenIn) {
            EXPECT_TRUE(fonts.build_aside());
            frame();
            EXPECT_FALSE(fonts.has_aside());
        }
        return fonts;
    }
};

// The first capture's overlay draws with fonts built at start-up: a font it
// lacked would rebuild the whole atlas on the UI thread between the shortcut
// and the overlay on screen (a quarter of a second on a software renderer),
// and a character the first atlas lacks would hold the overlay back until
// the rest of the fonts is in.
TEST_P(StartupFontsCaptureTest, TheFirstCapturesOverlayCostsNoAtlasRebuild) {
    ASSERT_TRUE(test_support::start_private_display("1920x1080x24")) << "Xvfb did not start";
    shell::Fonts& fonts = start_fonts();
    ASSERT_FALSE(HasFailure());
    ASSERT_FALSE(fonts.pending()) << "the idle window asked for " << testing::waiting_fonts(fonts);

    for (CaptureKind kind : {CaptureKind::Image, CaptureKind::Color}) {
        SCOPED_TRACE(int(kind));
        host.main->focused = true;
        app->start_capture_after_delay(headless.gui(), kind, false);
        clock->advance(std::get<mode::Pending>(app->mode).deadline - clock->now() + std::chrono::milliseconds(1));
        int rebuilds = 0;
        for (int i = 0; i < 3; ++i) {
            frame();
            ASSERT_TRUE(std::holds_alternative<mode::Selecting>(app->mode))
                << (app->toast ? app->toast->text : "no overlay");
            EXPECT_FALSE(fonts.pending()) << "overlay frame " << i << " asked for " << testing::waiting_fonts(fonts);
            EXPECT_FALSE(fonts.shows_missing_glyph(*ImGui::GetDrawData())) << "overlay frame " << i;
            auto built = fonts.build_if_needed();
            ASSERT_TRUE(built.has_value());
            rebuilds += *built ? 1 : 0;
        }
        EXPECT_EQ(rebuilds, 0);
        headless.set_key(shell::Key::Escape, true);
        frame();
        headless.set_key(shell::Key::Escape, false);
        ASSERT_TRUE(is_idle(app->mode));
    }
}

// The first recording's bar draws with fonts built at start-up too: a font it
// lacked would have the whole atlas built again on a worker, and its texture
// sent on the UI thread, while the recording runs.
TEST_P(StartupFontsCaptureTest, TheFirstRecordingsBarCostsNoAtlasRebuild) {
    shell::Fonts& fonts = start_fonts();
    ASSERT_FALSE(HasFailure());
    ASSERT_FALSE(fonts.pending()) << "the idle window asked for " << testing::waiting_fonts(fonts);

    RecordingSession session;
    session.started_at = clock->now();
    app->mode = mode::Recording{std::move(session)};
    app->window_state = WindowState::RecordingHud;
    app->recording_frame = RecordingFrame{clock->now(), FrameRect{100, 100, 800, 600}, 0, true};
    for (int i = 0; i < 3; ++i) {
        frame();
        EXPECT_FALSE(fonts.pending()) << "bar frame " << i << " asked for " << testing::waiting_fonts(fonts);
        EXPECT_FALSE(fonts.shows_missing_glyph(*ImGui::GetDrawData())) << "bar frame " << i;
    }
}

// The first picture's editor draws with fonts built at start-up as well: a
// font it lacked would have the whole atlas built again on a worker beside the
// one in use, while the picture, its textures and its first save are held.
TEST_P(StartupFontsCaptureTest, TheFirstPicturesEditorCostsNoAtlasRebuild) {
    shell::Fonts& fonts = start_fonts();
    ASSERT_FALSE(HasFailure());
    ASSERT_TRUE(app->import_image(RgbaImage::filled(640, 480, 0xFF336699)));
    for (int i = 0; i < 3; ++i) {
        frame();
        ASSERT_TRUE(app->open_editor());
        EXPECT_FALSE(fonts.rebuild_due()) << "editor frame " << i << " asked for " << testing::waiting_fonts(fonts);
    }
}

std::string start_up_name(const ::testing::TestParamInfo<StartUp>& info) {
    constexpr const char* kNames[] = {"Whole", "FirstAtlas", "RestTakenIn"};
    return kNames[int(info.param)];
}

INSTANTIATE_TEST_SUITE_P(StartUps, StartupFontsCaptureTest,
                         ::testing::Values(StartUp::Whole, StartUp::FirstAtlas, StartUp::RestTakenIn), start_up_name);

}  // namespace
}  // namespace kivo::app
