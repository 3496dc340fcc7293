#include <gtest/gtest.h>

#include <fstream>

#include "app/toast.hpp"
#include "fake_shell.hpp"
#include "library/naming.hpp"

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

TEST_F(AppLibraryTest, DeletingOneAsksAndTakesTheCompanionsAlong) {
    const fs::path picture = capture("a.png");
    const library::CompanionPaths companions = library::companion_paths(picture);
    fs::create_directories(companions.project.parent_path());
    std::ofstream(companions.project) << "{}";
    app->refresh_library();

    answers = {false};
    app->confirm_and_delete_item(item("a.png"));
    EXPECT_TRUE(fs::exists(picture));
    ASSERT_EQ(questions.size(), 1u);
    EXPECT_EQ(questions[0].first, "Delete capture?");
    EXPECT_EQ(questions[0].second, "\u201ca.png\u201d will be permanently deleted.");

    answers = {true};
    app->confirm_and_delete_item(item("a.png"));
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
    EXPECT_TRUE(selection.paths.empty());
    EXPECT_EQ(listed().size(), 3u);

    // Several: cancelling keeps them selected; OK deletes them all.
    selection.paths = {item("a.png").path, item("b.png").path, folder / "Kivo" / "gone.png"};
    answers = {false};
    app->delete_selected_items();
    EXPECT_EQ(selection.paths.size(), 3u);
    EXPECT_EQ(questions.back().first, "Delete 2 captures?");
    EXPECT_EQ(questions.back().second, "2 captures will be permanently deleted.");
    answers = {true};
    app->delete_selected_items();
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
    ASSERT_EQ(questions.size(), 1u);
    EXPECT_EQ(listed(), (std::vector<std::string>{"b.png"}));
}

TEST_F(AppLibraryTest, TheDeleteCommandWithoutSelection) {
    app->delete_command();  // nothing open, nothing selected
    EXPECT_TRUE(questions.empty());
    app->open_item = open::Player{folder / "elsewhere.mp4"};
    app->delete_command();
    EXPECT_EQ(notice(), "This item isn't in the library");
    EXPECT_TRUE(questions.empty());

    const fs::path clip = capture("clip.mp4");
    app->refresh_library();
    app->open_item = open::Player{clip};
    answers = {true};
    app->delete_command();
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
        EXPECT_TRUE(toast_is_error(text)) << text;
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
    EXPECT_EQ(notice(), "") << "taken: nothing to say";

    desktop_refuses = "No application is registered as handling this file";
    app->open_library_item(video);
    frame();
    EXPECT_EQ(notice(), "Could not open clip.mp4: No application is registered as handling this file");
}

TEST_F(AppLibraryTest, CopyingOnlyGuidesSaysWhy) {
    app->copy_selection({});
    EXPECT_EQ(notice(), "Guides can't be copied: open one to export it");
}

}  // namespace
}  // namespace kivo::app
