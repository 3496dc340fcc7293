// Videos in the application: which ones the player takes, what happens to
// the open item either way, and the exports that outlive their player.

#include <algorithm>
#include <fstream>
#include <thread>

#include <gtest/gtest.h>

#include "fake_shell.hpp"
#include "core/image.hpp"
#include "editor/editor.hpp"
#include "library/naming.hpp"
#include "player/gif_test_files.hpp"
#include "player/mp4_builder.hpp"
#include "test_support/files.hpp"
#include "test_support/process.hpp"

namespace kivo::app {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using player::test::FileShape;
using player::test::TrackShape;

class AppPlayerTest : public ::testing::Test, public testing::AppFixture {
public:
    AppPlayerTest() { fs::create_directories(app->settings.save_dir); }
    // The playback threads run on the test's clock, detached: they end once
    // their player is gone, and are waited for here, before the clock goes.
    ~AppPlayerTest() override {
        remember_player();
        app.reset();
        EXPECT_TRUE(test_support::wait_until([this] {
            return std::ranges::all_of(slots, [](const auto& slot) { return slot.expired(); });
        })) << "a playback thread outlived its player";
    }

    // Keeps track of the open player's thread (through its frame slot).
    void remember_player() {
        if (auto* video = std::get_if<open::Player>(&app->open_item); video && video->player)
            slots.push_back(video->player->slot);
    }
    void open_tracked(const fs::path& path) {
        (void)app->open_video(path);
        remember_player();
    }

    // A recording's writer that saved `video`; true once the app took it.
    bool finish_recording(const fs::path& video) {
        RecordingSession session;
        session.path = video;
        session.writer = spawn("writer", [video]() -> Result<recorder::RecordingSaved> {
            return recorder::RecordingSaved{video, std::nullopt};
        });
        app->mode = mode::SavingVideo{std::move(session)};
        return test_support::wait_until([&] {
            frame();
            return std::holds_alternative<mode::Idle>(app->mode);
        });
    }

    // A GIF of `frames` frames in the save folder.
    fs::path gif(const std::string& name, int frames) {
        std::vector<kivo::GifFrame> list;
        for (int i = 0; i < frames; ++i) list.push_back(player::test::solid(0, 0, 8, 6, std::uint8_t(1 + i % 3)));
        const auto written = player::test::write_gif(8, 6, std::move(list));
        const fs::path path = app->settings.save_dir / name;
        std::ofstream(path, std::ios::binary)
            .write(reinterpret_cast<const char*>(written.bytes.data()), std::streamsize(written.bytes.size()));
        return path;
    }

    // An open picture with an edit that cannot be saved: its folder is a file.
    void open_unsavable_picture() {
        std::ofstream(folder.path() / "gone") << "a file where a folder should be";
        editor::Editor stuck(folder.path() / "gone" / "a.png", RgbaImage::filled(8, 8, 0xFF336699), std::nullopt,
                             false);
        stuck.dirty = true;
        stuck.last_edit = clock->now();
        app->open_item = open::Editor{std::move(stuck)};
    }
    bool unsavable_picture_is_open() {
        const editor::Editor* e = app->open_editor();
        return e && e->path == folder.path() / "gone" / "a.png" && e->dirty;
    }

    // A tiny MP4 of the given picture size in the save folder.
    fs::path mp4(const std::string& name, std::uint16_t width, std::uint16_t height, bool reordered = false) {
        TrackShape track;
        track.width = width;
        track.height = height;
        if (reordered) track.ctts = player::test::Runs{{1, 2}, {2, 0}};
        FileShape shape;
        shape.tracks = {track};
        const auto bytes = player::test::build_mp4(shape);
        const fs::path path = app->settings.save_dir / name;
        std::ofstream(path, std::ios::binary).write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
        return path;
    }

    std::optional<fs::path> open_video_path() {
        auto* video = std::get_if<open::Player>(&app->open_item);
        if (!video || !video->player) return std::nullopt;
        return video->player->path;
    }

    // An export the test finishes by hand, as a running export of a player.
    static player::ExportHandle fake_export(Sender<Result<player::ExportSaved>>& finish) {
        auto [tx, rx] = channel<Result<player::ExportSaved>>();
        finish = std::move(tx);
        return player::ExportHandle{std::move(rx), kivo::clock().now(), std::make_shared<std::atomic<bool>>(false)};
    }

    std::string notice() const { return app->toast ? app->toast->text : ""; }

    std::vector<std::weak_ptr<player::FrameSlot>> slots;
};

TEST_F(AppPlayerTest, VideosThePlayerCannotShowGoToTheDesktopAndTheOpenItemStays) {
    headless.textures().set_max_side(8192);
    const fs::path first = mp4("first.mp4", 64, 48);
    const struct {
        const char* name;
        std::uint16_t width, height;
        bool reordered;
        bool opens;
        const char* refusal;
    } cases[] = {
        {"reordered.mp4", 64, 48, true, false, "out of order (B-frames)"},
        {"too wide.mp4", 16384, 720, false, false, "this video is 16384\u00D7720, larger than the GPU can show"},
        {"too tall.mp4", 720, 8193, false, false, "larger than the GPU can show (8192 px a side)"},
        {"at the limit.mp4", 8192, 720, false, true, ""},
        {"fine.mp4", 1920, 1080, false, true, ""},
    };
    for (const auto& c : cases) {
        open_tracked(first);
        ASSERT_EQ(open_video_path(), first);
        handed.clear();
        const fs::path path = mp4(c.name, c.width, c.height, c.reordered);
        open_tracked(path);
        if (c.opens) {
            EXPECT_EQ(open_video_path(), path) << c.name;
            EXPECT_TRUE(handed.empty()) << c.name;
        } else {
            EXPECT_EQ(open_video_path(), first) << c.name << ": the previous item stays";
            ASSERT_EQ(handed.size(), 1u) << c.name;
            EXPECT_EQ(handed[0], std::pair(DesktopAction::Open, path)) << c.name;
            // The refusal's own words reach the user, not only the log.
            EXPECT_NE(notice().find(c.refusal), std::string::npos) << notice();
            EXPECT_TRUE(notice_failed()) << notice();
        }
    }
    open_tracked(first);
    open_tracked(app->settings.save_dir / "missing.mp4");
    EXPECT_EQ(open_video_path(), first) << "an unreadable file changes nothing either";
    EXPECT_EQ(handed.back().second, app->settings.save_dir / "missing.mp4");
}

// With nothing on the desktop to open it either, the desktop's failure comes
// later and would hide why Kivo refused: its notice says both.
TEST_F(AppPlayerTest, ARefusedVideoTheDesktopCannotOpenSaysBothWhys) {
    desktop_refuses = "No application is registered as handling this file";
    const fs::path path = mp4("reordered.mp4", 64, 48, true);
    open_tracked(path);
    frame();
    EXPECT_NE(notice().find("Could not open reordered.mp4: No application is registered"), std::string::npos)
        << notice();
    EXPECT_NE(notice().find("out of order (B-frames)"), std::string::npos) << notice();
    EXPECT_TRUE(notice_failed());
}

TEST_F(AppPlayerTest, ASavedRecordingOpensInThePlayerWhenCapturesTakeFocus) {
    for (const bool focus : {true, false}) {
        app->open_item = open::Nothing{};
        app->settings.focus_after_capture = focus;
        const fs::path video = mp4(focus ? "recorded.mp4" : "recorded quietly.mp4", 64, 48);
        ASSERT_TRUE(finish_recording(video));
        remember_player();
        if (focus) EXPECT_EQ(open_video_path(), video);
        else EXPECT_FALSE(is_open(app->open_item));
        EXPECT_EQ(notice(), "Video saved: " + video.filename().string());
    }
}

TEST_F(AppPlayerTest, LibraryOpenOnAVideoOpensItInThePlayer) {
    const fs::path clip = mp4("clip.mp4", 64, 48);
    app->refresh_library();
    app->open_library_item(library::LibraryItem{clip, "clip.mp4", 0, library::ItemKind::Video});
    remember_player();
    EXPECT_EQ(open_video_path(), clip);
    EXPECT_TRUE(handed.empty());
    frame();  // the panel draws the player
    frame();
    EXPECT_EQ(open_video_path(), clip);

    app->delete_command();  // asks, and No keeps it
    frame();  // the answer is taken by the next frame
    EXPECT_EQ(open_video_path(), clip);
    answers = {true};
    app->delete_command();
    frame();  // the answer is taken by the next frame
    EXPECT_FALSE(fs::exists(clip));
    EXPECT_FALSE(is_open(app->open_item));
}

// An MP4's pictures cover their area and are drawn without blending; a GIF's
// may be see-through, and are blended over the panel.
TEST_F(AppPlayerTest, OpeningAnMp4GivesThePlayerOpaquePicturesAndAGifBlendedOnes) {
    const struct {
        fs::path path;
        bool opaque;
    } cases[] = {{mp4("clip.mp4", 64, 48), true}, {gif("Kivo recording.gif", 5), false}};
    for (const auto& c : cases) {
        open_tracked(c.path);
        const auto* video = std::get_if<open::Player>(&app->open_item);
        ASSERT_TRUE(video && video->player) << c.path;
        EXPECT_EQ(video->player->opaque, c.opaque) << c.path;
    }
}

// An animated GIF (a GIF recording, say) is a video to watch: it opens in the
// player, and no save of a picture ever writes one frame over it. A GIF of
// one frame is a picture like any other.
TEST_F(AppPlayerTest, AnAnimatedGifOpensInThePlayerAndKeepsItsFrames) {
    const fs::path animation = gif("Kivo recording.gif", 5);
    const fs::path still = gif("Kivo still.gif", 1);
    const std::string bytes = test_support::read_text(animation);
    app->refresh_library();
    app->open_library_item(library::LibraryItem{animation, "Kivo recording.gif", 0, library::ItemKind::Image});
    remember_player();
    EXPECT_EQ(open_video_path(), animation);
    EXPECT_TRUE(handed.empty());

    app->open_library_item(library::LibraryItem{still, "Kivo still.gif", 0, library::ItemKind::Image});
    ASSERT_TRUE(frames_until([&] { return app->open_editor() != nullptr; }));
    EXPECT_EQ(app->open_editor()->path, still);

    // However an editor came to hold the animation's path, its edit is refused.
    editor::Editor edited(animation, RgbaImage::filled(8, 6, 0xFF0000FF), std::nullopt, false);
    edited.dirty = true;
    auto saved = edited.save();
    ASSERT_FALSE(saved);
    EXPECT_NE(saved.error().full().find("only one frame"), std::string::npos) << saved.error().full();
    EXPECT_EQ(test_support::read_text(animation), bytes);
    EXPECT_FALSE(fs::exists(library::part_path(animation)));
}

// A video opened from the library right after start draws its controls from
// the first atlas: a stand-in clock of other widths would move the timeline
// under the pointer when the rest of the fonts came in. Trim mode's row too.
TEST_F(AppPlayerTest, APlayerOpenedRightAfterStartDrawsFromTheFirstAtlas) {
    shell::Fonts& fonts = headless.gui().fonts();
    prepare_fonts(fonts);
    ASSERT_TRUE(fonts.build_first(first_frame_fonts()).has_value());
    frame();
    ASSERT_FALSE(fonts.pending());
    const fs::path animation = gif("Kivo recording.gif", 5);
    app->refresh_library();
    app->open_library_item(library::LibraryItem{animation, "Kivo recording.gif", 0, library::ItemKind::Image});
    remember_player();
    ASSERT_EQ(open_video_path(), animation);
    for (int i = 0; i < 3; ++i) {
        frame();
        EXPECT_FALSE(fonts.pending()) << "frame " << i << " asked for " << testing::waiting_fonts(fonts);
    }
    press(shell::Key::I);
    auto* video = std::get_if<open::Player>(&app->open_item);
    ASSERT_TRUE(video && video->player && video->player->trim) << "no trim mode";
    frame();
    EXPECT_FALSE(fonts.pending()) << "trim mode asked for " << testing::waiting_fonts(fonts);
    EXPECT_TRUE(fonts.has_aside()) << "the rest of the fonts is still to come";
}

// Every road into the player first saves the open item; one that cannot be
// saved stays open with its edits, and the notice says so.
TEST_F(AppPlayerTest, AnOpenItemThatCannotBeSavedStaysWhenAVideoWouldReplaceIt) {
    const fs::path clip = mp4("clip.mp4", 64, 48);
    const struct {
        const char* road;
        std::function<void()> open;
        std::string notice_start;
    } roads[] = {
        {"the library",
         [&] { app->open_library_item(library::LibraryItem{clip, "clip.mp4", 0, library::ItemKind::Video}); },
         "Couldn't save: "},
        {"a saved recording",
         [&] {
             app->settings.focus_after_capture = true;
             ASSERT_TRUE(finish_recording(clip));
         },
         "Video saved: clip.mp4 (Could not save the open item: "},
        {"a finished export",
         [&] { app->apply_player_outcome({player::export_status::Saved{clip}, std::nullopt}); },
         "Saved clip.mp4 (Could not save the open item: "},
    };
    for (const auto& road : roads) {
        SCOPED_TRACE(road.road);
        open_unsavable_picture();
        app->toast.reset();
        road.open();
        remember_player();
        EXPECT_TRUE(unsavable_picture_is_open());
        EXPECT_EQ(notice().rfind(road.notice_start, 0), 0u) << notice();
        EXPECT_TRUE(handed.empty());
    }
}

TEST_F(AppPlayerTest, DroppedFilesLeaveThePlayerAlone) {
    const fs::path clip = mp4("clip.mp4", 64, 48);
    open_tracked(clip);
    const fs::path picture = folder.path() / "dropped.png";
    const auto png = encode_png(RgbaImage::filled(4, 4, 0xFF030201));
    ASSERT_TRUE(png);
    std::ofstream(picture, std::ios::binary).write(reinterpret_cast<const char*>(png->data()), std::streamsize(png->size()));
    host.dropped = {picture};
    frame();
    frame();
    EXPECT_EQ(open_video_path(), clip);
    EXPECT_FALSE(app->toast);
}

TEST_F(AppPlayerTest, ThePlayersDesktopRequestsGoToTheDesktopWithItsFile) {
    const fs::path clip = folder.path() / "clip.mp4";
    app->open_item = testing::player_item(clip);
    app->apply_player_outcome({std::nullopt, player::DesktopRequest::ShowInFolder});
    app->apply_player_outcome({std::nullopt, player::DesktopRequest::OpenWithDefaultApp});
    EXPECT_EQ(handed, (std::vector<std::pair<DesktopAction, fs::path>>{{DesktopAction::ShowInFolder, clip},
                                                                       {DesktopAction::Open, clip}}));
    EXPECT_EQ(open_video_path(), clip) << "the player stays open";
}

TEST_F(AppPlayerTest, AnExportOfAClosedPlayerFinishesAndIsReportedWithoutOpening) {
    const struct {
        bool ok;
        bool cancelled;
        const char* notice;
    } cases[] = {
        {true, false, "Saved Kivo clip.mp4"},
        {false, false, "Saving failed: disk full"},
        {false, true, ""},
    };
    for (const auto& c : cases) {
        app->toast.reset();
        Sender<Result<player::ExportSaved>> finish;
        app->open_item = testing::player_item(folder.path() / "source.mp4", app->running_exports);
        std::get<open::Player>(app->open_item).player->running_export = fake_export(finish);
        auto cancel = std::get<open::Player>(app->open_item).player->running_export->cancel;
        app->open_item = open::Nothing{};  // the player closes; its export goes on
        frame();
        EXPECT_FALSE(app->toast) << "still running";
        if (c.cancelled) *cancel = true;
        if (c.ok) finish.send(player::ExportSaved{folder.path() / "Kivo clip.mp4"});
        else finish.send(fail("disk full"));
        frame();
        EXPECT_EQ(notice(), c.notice);
        EXPECT_FALSE(is_open(app->open_item)) << "nothing opens";
    }
}

TEST_F(AppPlayerTest, TheOpenPlayersSavedCopyOpensInItsPlace) {
    const fs::path source = mp4("source.mp4", 64, 48);
    const fs::path copy = mp4("copy.mp4", 64, 48);
    Sender<Result<player::ExportSaved>> finish;
    app->open_item = testing::player_item(source, app->running_exports);
    std::get<open::Player>(app->open_item).player->running_export = fake_export(finish);
    frame();
    finish.send(player::ExportSaved{copy});
    frame();
    remember_player();
    EXPECT_EQ(notice(), "Saved copy.mp4");
    EXPECT_EQ(open_video_path(), copy);
}

TEST_F(AppPlayerTest, QuitCancelsTheRunningExports) {
    Sender<Result<player::ExportSaved>> finish;
    player::ExportHandle handle = fake_export(finish);
    auto cancel = handle.cancel;
    app->running_exports->add(std::move(handle));
    std::thread answer([&finish, cancel] {
        // Answers once cancelled (or, should quitting not cancel, after a while, for the test to fail).
        const auto give_up = std::chrono::steady_clock::now() + 20s;
        while (!*cancel && std::chrono::steady_clock::now() < give_up) std::this_thread::yield();
        finish.send(fail("cancelled"));
    });
    app->command_sender().send(AppCommand::Quit);
    frame();
    answer.join();
    EXPECT_TRUE(*cancel);
    EXPECT_EQ(exit_statuses, std::vector<int>{0});
}

}  // namespace
}  // namespace kivo::app
