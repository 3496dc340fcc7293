#include <fstream>

#include <gtest/gtest.h>
#include <imgui_internal.h>

#include "fake_shell.hpp"
#include "library/naming.hpp"
#include "main_window/library_panel.hpp"
#include "notices/toast.hpp"
#include "platform/clipboard.hpp"
#include "platform/desktop.hpp"
#include "test_support/private_display.hpp"
#include "test_support/process.hpp"

namespace kivo::app {

std::string copy_notice(const std::vector<library::LibraryItem>& items, const Result<void>& copied);
std::string delete_summary(std::size_t deleted_of, std::size_t failed);

namespace {

namespace fs = std::filesystem;
using library::ItemKind;
using library::LibraryItem;

class AppLibraryTest : public ::testing::Test, public testing::AppFixture {
protected:
    fs::path capture(const std::string& name, int age_seconds = 0) {
        const fs::path path = folder / "Kivo" / name;
        std::ofstream(path) << "x";
        fs::last_write_time(path, fs::file_time_type::clock::now() - std::chrono::seconds(age_seconds));
        return path;
    }
    std::vector<std::string> listed() const {
        std::vector<std::string> names;
        for (const auto& item : app->library_state.items) names.push_back(item.name);
        return names;
    }
    std::string notice() const { return app->toast ? app->toast->text : ""; }
    LibraryItem item(const std::string& name) const {
        for (const auto& item : app->library_state.items)
            if (item.name == name) return item;
        ADD_FAILURE() << name << " is not listed";
        return {};
    }
};

TEST_F(AppLibraryTest, TheLibraryIsListedNewestFirstAndRescanned) {
    capture("old.png", 100);
    capture("new.png", 10);
    app->refresh_library();
    EXPECT_EQ(listed(), (std::vector<std::string>{"new.png", "old.png"}));
    capture("newest.mp4", 0);
    clock->advance(std::chrono::seconds(6));
    frame();
    EXPECT_EQ(listed(), (std::vector<std::string>{"newest.mp4", "new.png", "old.png"}));
}

// A notice carries its kind from where it is made: a refusal written in
// lower case ("cannot open …") wore the success tick.
TEST_F(AppLibraryTest, AnUnreadablePictureIsAFailureWhateverItsWords) {
    const fs::path broken = capture("broken.png");
    open_library_picture(broken);
    EXPECT_EQ(notice().rfind("cannot open", 0), 0u) << notice();
    EXPECT_TRUE(notice_failed()) << notice();
    app->set_status("Captured");
    EXPECT_FALSE(notice_failed());
}

TEST_F(AppLibraryTest, DeletingOneAsksAndTakesTheCompanionsAlong) {
    const fs::path picture = capture("a.png");
    const library::CompanionPaths companions = library::companion_paths(picture);
    fs::create_directories(companions.project.parent_path());
    std::ofstream(companions.project) << "{}";
    app->refresh_library();

    answers = {false};
    app->confirm_and_delete_item(item("a.png"));
    frame();  // the answer is taken by the next frame
    EXPECT_TRUE(fs::exists(picture));
    ASSERT_EQ(questions.size(), 1u);
    EXPECT_EQ(questions[0].first, "Delete capture?");
    EXPECT_EQ(questions[0].second, "\u201ca.png\u201d will be permanently deleted.");

    answers = {true};
    app->confirm_and_delete_item(item("a.png"));
    frame();  // the answer is taken by the next frame
    EXPECT_FALSE(fs::exists(picture));
    EXPECT_FALSE(fs::exists(companions.project));
    EXPECT_TRUE(listed().empty());
    EXPECT_EQ(notice(), "");
}

TEST_F(AppLibraryTest, TwoNamesThatReadAlikeAreDeletedApart) {
    // Shown alike, since the invalid byte reads as U+FFFD; on disk two files.
    const std::vector<fs::path> pictures = {capture("caf\xe9.png"), capture("caf\xEF\xBF\xBD.png")};
    for (const fs::path& picture : pictures) {
        const library::CompanionPaths companions = library::companion_paths(picture);
        fs::create_directories(companions.project.parent_path());
        std::ofstream(companions.project) << "{}";
        std::ofstream(companions.original) << "png";
    }
    app->refresh_library();
    EXPECT_EQ(listed(), (std::vector<std::string>{"caf\xEF\xBF\xBD.png", "caf\xEF\xBF\xBD.png"}));
    const auto listed_item = [&](const fs::path& path) {
        for (const auto& item : app->library_state.items)
            if (item.path == path) return item;
        ADD_FAILURE() << path << " is not listed";
        return LibraryItem{};
    };

    answers = {true};
    app->confirm_and_delete_item(listed_item(pictures[0]));
    frame();  // the answer is taken by the next frame
    EXPECT_FALSE(fs::exists(pictures[0]));
    EXPECT_FALSE(fs::exists(library::companion_paths(pictures[0]).project));
    EXPECT_TRUE(fs::exists(pictures[1]));
    EXPECT_TRUE(fs::exists(library::companion_paths(pictures[1]).project));
    EXPECT_TRUE(fs::exists(library::companion_paths(pictures[1]).original));
    EXPECT_EQ(listed().size(), 1u);
}

TEST_F(AppLibraryTest, DeletingTheSelectionAsksOnce) {
    for (const char* name : {"a.png", "b.png", "c.png"}) capture(name);
    app->refresh_library();
    auto& selection = app->library_state.selection;

    // One selected: a cancelled question still empties the selection.
    selection.paths = {item("a.png").path};
    answers = {false};
    app->delete_selected_items();
    frame();  // the answer is taken by the next frame
    EXPECT_TRUE(selection.paths.empty());
    EXPECT_EQ(listed().size(), 3u);

    // Several: cancelling keeps them selected; OK deletes them all.
    selection.paths = {item("a.png").path, item("b.png").path, folder / "Kivo" / "gone.png"};
    answers = {false};
    app->delete_selected_items();
    frame();  // the answer is taken by the next frame
    EXPECT_TRUE(selection.paths.contains(item("a.png").path) && selection.paths.contains(item("b.png").path));
    EXPECT_EQ(questions.back().first, "Delete 2 captures?");
    EXPECT_EQ(questions.back().second, "2 captures will be permanently deleted.");
    answers = {true};
    app->delete_selected_items();
    frame();  // the answer is taken by the next frame
    EXPECT_TRUE(selection.paths.empty());
    EXPECT_EQ(listed(), (std::vector<std::string>{"c.png"}));
    EXPECT_EQ(notice(), "Deleted 2 captures");
}

TEST_F(AppLibraryTest, TheDeleteItemCommandFromTheMenuDeletesTheSelection) {
    for (const char* name : {"a.png", "b.png"}) capture(name);
    app->refresh_library();
    app->library_state.selection.paths = {item("a.png").path};
    answers = {true};
    app->command_sender().send(AppCommand::DeleteItem);
    frame();
    frame();  // the answer is taken by the next frame
    ASSERT_EQ(questions.size(), 1u);
    EXPECT_EQ(listed(), (std::vector<std::string>{"b.png"}));
}

TEST_F(AppLibraryTest, TheDeleteCommandWithoutSelection) {
    app->delete_command();  // nothing open, nothing selected
    EXPECT_TRUE(questions.empty());
    app->open_item = testing::player_item(folder / "elsewhere.mp4");
    app->delete_command();
    EXPECT_EQ(notice(), "This item isn't in the library");
    EXPECT_TRUE(questions.empty());

    const fs::path clip = capture("clip.mp4");
    app->refresh_library();
    app->open_item = testing::player_item(clip);
    answers = {true};
    app->delete_command();
    frame();  // the answer is taken by the next frame
    EXPECT_FALSE(fs::exists(clip));
    EXPECT_FALSE(is_open(app->open_item)) << "the deleted item is closed";
}

TEST(LibraryTexts, CopyAndDeleteWording) {
    const LibraryItem picture{"/c/a.png", "a.png", 0, ItemKind::Image};
    const LibraryItem video{"/c/b.mp4", "b.mp4", 0, ItemKind::Video};
    EXPECT_EQ(copy_notice({picture}, {}), "Copied the image");
    EXPECT_EQ(copy_notice({video}, {}), "Copied the video");
    EXPECT_EQ(copy_notice({picture, picture}, {}), "Copied 2 images: paste them into a chat, an email or a folder");
    EXPECT_EQ(copy_notice({picture, video}, {}), "Copied 2 files: paste them into a chat, an email or a folder");
    EXPECT_EQ(copy_notice({picture}, fail("no clipboard")), "Couldn't copy the image: no clipboard");
    EXPECT_EQ(delete_summary(5, 0), "Deleted 5 captures");
    EXPECT_EQ(delete_summary(5, 2), "Deleted 3 of 5 captures; 2 could not be deleted");
}

TEST(LibraryTexts, WhatTheDesktopCouldNotDoIsAnError) {
    struct Case {
        DesktopAction action;
        fs::path file;
        std::string notice;
    };
    const Case cases[] = {
        {DesktopAction::Open, "/c/Kivo 1.mp4", "Could not open Kivo 1.mp4: no handler"},
        {DesktopAction::Open, "/home/u/Pictures/Kivo/", "Could not open Kivo: no handler"},
        {DesktopAction::ShowInFolder, "/c/a.png", "Could not show a.png in its folder: no handler"},
    };
    for (const Case& c : cases) {
        const std::string text = desktop_failure_notice(c.action, c.file, "no handler");
        EXPECT_EQ(text, c.notice);
    }
}

// A video opens with the desktop's player; when none takes it, the notice
// says so with the desktop's reason instead of nothing at all.
TEST_F(AppLibraryTest, AFileNoApplicationTakesGivesTheErrorNotice) {
    const LibraryItem video{folder / "Kivo" / "clip.mp4", "clip.mp4", 0, ItemKind::Video};
    app->open_library_item(video);
    frame();
    ASSERT_EQ(handed.size(), 1u);
    EXPECT_EQ(handed[0].first, DesktopAction::Open);
    EXPECT_EQ(handed[0].second, video.path);
    // Not a video the player can read: it says why it handed the file on.
    EXPECT_EQ(notice().rfind("Kivo can't play clip.mp4: ", 0), 0u) << notice();

    desktop_refuses = "No application is registered as handling this file";
    app->open_library_item(video);
    frame();
    EXPECT_EQ(notice().rfind("Could not open clip.mp4: No application is registered as handling this file \u2014 "
                             "Kivo can't play it: ",
                             0),
              0u)
        << notice();
    EXPECT_TRUE(notice_failed());
}

// Ctrl+C with tiles selected copies the tiles, also while a picture is open:
// the editor, which reads its keys after the library, must not copy its
// picture over them and replace the notice.
TEST_F(AppLibraryTest, CtrlCWithTilesSelectedCopiesTheTilesNotTheOpenPicture) {
    ASSERT_TRUE(test_support::start_private_display() && platform::desktop().available()) << "no clipboard";
    ASSERT_TRUE(app->import_image(RgbaImage::filled(20, 10, 0xFF336699)));
    ASSERT_TRUE(app->import_image(RgbaImage::filled(30, 10, 0xFF996633)));
    ASSERT_TRUE(app->open_editor());
    // Listed once their first saves have written them.
    ASSERT_TRUE(test_support::wait_until([&] {
        frame();
        app->refresh_library();
        return app->library_state.items.size() == 2;
    }));
    std::vector<fs::path> tiles;
    for (const auto& listed : app->library_state.items) tiles.push_back(listed.path);
    ASSERT_EQ(tiles.size(), 2u);
    app->library_state.selection.paths.insert(tiles.begin(), tiles.end());

    press(shell::Key::C, {.ctrl = true});
    EXPECT_EQ(notice(), "Copied 2 images: paste them into a chat, an email or a folder");
    EXPECT_EQ(platform::clipboard_files(), tiles);
}

// A new capture lands at the front of the row: a row scrolled away comes
// back so that its whole tile shows.
TEST_F(AppLibraryTest, TheStripScrollsToANewCapture) {
    for (int i = 0; i < 20; ++i) capture("old" + std::to_string(i) + ".png", 100 + i);
    app->refresh_library();
    headless.io().MousePos = ImVec2(700, 840 - 60);  // over the row of tiles
    for (int i = 0; i < 4; ++i) {
        headless.io().MouseWheel = -5;
        frame();
    }
    headless.io().MouseWheel = 0;
    frame();
    ASSERT_GT(app->library_state.row_scroll, main_window::kTileWidth) << "the row was scrolled away from its start";

    ASSERT_TRUE(app->import_image(RgbaImage::filled(20, 10)));
    // Its tile comes once its first save has written it, and the row follows.
    ASSERT_TRUE(test_support::wait_until([&] {
        frame();
        return app->library_state.items.size() == 21;
    }));
    frame();
    frame();
    const main_window::LibraryState& strip = app->library_state;
    ASSERT_EQ(strip.items.front().path, app->open_editor()->path);
    EXPECT_LE(strip.row_scroll, 0.0f);
    EXPECT_GE(strip.row_scroll + strip.row_view, main_window::kTileWidth);
}

// Tiles show previews at a third of their size: the texture has smaller
// copies to sample, or the picture would alias.
TEST_F(AppLibraryTest, PreviewsAreUploadedWithSmallerCopies) {
    ASSERT_TRUE(app->import_image(RgbaImage::filled(936, 600, 0xFF336699)));
    const fs::path path = app->open_editor()->path;
    ASSERT_TRUE(test_support::wait_until([&] {
        frame();
        return app->library_state.thumbnail_textures.contains(path);
    }));
    const shell::TextureHandle& texture = app->library_state.thumbnail_textures.at(path).texture;
    const auto options = headless.textures().options(reinterpret_cast<std::uintptr_t>(texture.id()));
    ASSERT_TRUE(options);
    EXPECT_TRUE(options->linear);
    EXPECT_TRUE(options->mipmaps);
}

// A recording's tile gets its first frame from the player's decoder.
TEST_F(AppLibraryTest, AVideoTileShowsItsFirstFrame) {
    const fs::path clip = folder / "Kivo" / "clip.mp4";
    const auto made = test_support::run_process(
        {"ffmpeg", "-v", "error", "-f", "lavfi", "-i", "testsrc2=size=96x64:rate=10", "-frames:v", "3", "-c:v",
         "libx264", "-pix_fmt", "yuv420p", clip.string()},
        "/dev/null", test_support::Output::CollectBoth);
    ASSERT_EQ(made.status, 0) << made.err;
    app->refresh_library();
    EXPECT_TRUE(test_support::wait_until([&] {
        frame();
        return app->library_state.thumbnail_textures.contains(clip);
    }));
}

// A notice rests above the open picture's status bar, never over the file
// name at its right end.
TEST_F(AppLibraryTest, TheNoticeLeavesTheStatusBarClear) {
    ASSERT_TRUE(app->import_image(RgbaImage::filled(20, 10)));
    app->set_status("Couldn't copy 12 images: the clipboard is owned by a program that stopped answering");
    clock->advance(std::chrono::seconds(1));  // fully shown
    ImDrawData* data = nullptr;
    for (int i = 0; i < 3; ++i)
        data = frame();
    float status_top = 0;
    for (ImGuiWindow* window : ImGui::GetCurrentContext()->Windows) {
        const std::string name = window->Name;
        if (name.find("##item-status_") != std::string::npos && name.find("##inner") == std::string::npos)
            status_top = window->Pos.y;
    }
    ASSERT_GT(status_top, 0.0f) << "the open picture has a status bar";
    float notice_bottom = 0;
    for (int l = 0; l < data->CmdListsCount; ++l) {
        const ImDrawList* list = data->CmdLists[l];
        if (std::string_view(list->_OwnerName) != "##Foreground") continue;
        for (const ImDrawVert& v : list->VtxBuffer)
            if (v.col == theme::SURFACE_HOVER.u32()) notice_bottom = std::max(notice_bottom, v.pos.y);
    }
    ASSERT_GT(notice_bottom, 0.0f) << "the notice is drawn";
    EXPECT_LE(notice_bottom, status_top);
}

TEST_F(AppLibraryTest, CopyingOnlyGuidesSaysWhy) {
    app->copy_selection({});
    EXPECT_EQ(notice(), "Guides can't be copied: open one to export it");
}

}  // namespace
}  // namespace kivo::app
