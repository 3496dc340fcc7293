// The save dialogs the main window shows for an export: the frames go on
// while one is open, its answer is acted on in a later frame, and only for
// the item it was asked for.

#include <gtest/gtest.h>

#include <imgui_internal.h>

#include <fstream>
#include <functional>
#include <thread>

#include "fake_shell.hpp"
#include "guide/editor/ui/guide_ui_harness.hpp"
#include "guide/guide_fixtures.hpp"
#include "guide/packed_file.hpp"
#include "guide_window_checks.hpp"
#include "top_bar_clicks.hpp"
#include "library/listing.hpp"
#include "test_support/process.hpp"

namespace kivo::app {
namespace {

namespace fs = std::filesystem;
using guide::editor::GuideEditor;

class AppDialogsTest : public ::testing::Test, public testing::AppFixture {
protected:
    AppDialogsTest() { fs::create_directories(out); }

    void click_top_bar_button(std::u32string_view tooltip) { ASSERT_TRUE(testing::click_top_bar_button(*this, tooltip)); }
    // The item `id` of the open menu, clicked.
    void click_menu_item(const std::string& id) {
        ASSERT_FALSE(GImGui->OpenPopupStack.empty()) << "a menu is open";
        ImGuiWindow* menu = GImGui->OpenPopupStack[0].Window;
        ASSERT_TRUE(menu);
        for (float y = menu->Pos.y; y < menu->Pos.y + menu->Size.y; y += 3) {
            const ImVec2 at(menu->Pos.x + 40, y);
            headless.io().MousePos = at;
            frame();
            if (GImGui->HoveredId == 0 || GImGui->HoveredId != menu->GetID(id.c_str())) continue;
            click(at);
            headless.io().MousePos = ImVec2(5, 5);
            frame();
            return;
        }
        FAIL() << "no item " << id;
    }
    // Runs frames while the dialog waits: each completes, and nothing is told.
    void frames_while_open(std::size_t dialogs_shown) {
        const std::optional<Toast> told = app->toast;
        for (int i = 0; i < 5; ++i) frame();
        EXPECT_EQ(dialogs.size(), dialogs_shown);
        EXPECT_EQ(app->toast ? app->toast->text : "", told ? told->text : "") << "nothing told before the answer";
    }
    std::string told() const { return app->toast ? app->toast->text : "<nothing>"; }

    // The picture editor's Export menu, then its JPEG row.
    void export_picture_as_jpeg() {
        click_top_bar_button(U"Save a copy in another format");
        click_menu_item("JPEG, Smallest files, good for photos");
    }
    void export_guide(const std::string& entry) {
        click_top_bar_button(U"Save a copy: the page to share, or the guide for someone else to edit");
        click_menu_item(entry);
    }
    void open_picture() {
        ASSERT_TRUE(app->import_image(RgbaImage::filled(40, 30, 0xFF336699)));
        ASSERT_TRUE(test_support::wait_until([&] {
            frame();
            return app->open_editor() && !app->open_editor()->save_job;
        }));
    }
    void open_guide(const std::string& name = "guide.html") {
        const fs::path page = app->settings.save_dir / name;
        {
            GuideEditor writer(Waker(), page, guide::test::three_step_guide());
            writer.dirty = true;
            ASSERT_TRUE(writer.save_now());
        }
        // The guide loads on a worker: until it lands, a guide opened before is still the open one.
        const auto* before = std::get_if<open::GuideEditor>(&app->open_item);
        const GuideEditor* earlier = before ? before->editor.get() : nullptr;
        app->refresh_library();
        app->open_library_item(library::LibraryItem{page, name, 0, library::ItemKind::Guide});
        ASSERT_TRUE(frames_until([&] {
            const auto* opened = std::get_if<open::GuideEditor>(&app->open_item);
            return opened && opened->editor.get() != earlier;
        }));
        frame();
    }

    fs::path out = folder.path() / "out";
};

// Export of the open picture: the dialog shows with the format's filter and
// the frames go on; asking again while it is open shows no second one; the
// answer is written a frame later.
TEST_F(AppDialogsTest, APictureExportIsFinishedOnALaterFrameWhileTheFramesGoOn) {
    open_picture();
    export_picture_as_jpeg();
    ASSERT_EQ(dialogs.size(), 1u);
    EXPECT_EQ(dialogs[0].dialog.title, "Export picture");
    EXPECT_EQ(dialogs[0].dialog.filter.name, "JPEG");
    EXPECT_EQ(dialogs[0].dialog.filter.patterns, std::vector<std::string>{"*.jpg"});
    EXPECT_TRUE(dialogs[0].suggested_name.ends_with(".jpg")) << dialogs[0].suggested_name;
    EXPECT_TRUE(GImGui->OpenPopupStack.empty()) << "the menu closed behind the dialog";
    frames_while_open(1);
    export_picture_as_jpeg();
    frames_while_open(1);

    answer_dialog(0, out / "copy");
    EXPECT_FALSE(fs::exists(out / "copy.jpg")) << "written by the main thread's frame, not the desktop's";
    frame();
    EXPECT_TRUE(fs::exists(out / "copy.jpg"));
    EXPECT_EQ(told(), "Exported copy.jpg");

    // The dialog is free again; a cancelled one writes and tells nothing.
    export_picture_as_jpeg();
    ASSERT_EQ(dialogs.size(), 2u);
    answer_dialog(1, std::nullopt);
    frame();
    EXPECT_EQ(std::distance(fs::directory_iterator(out), {}), 1);
    EXPECT_EQ(told(), "Exported copy.jpg");
}

// An answer that comes after the picture was closed, or another one opened,
// does nothing.
TEST_F(AppDialogsTest, AnAnswerForAPictureNoLongerOpenDoesNothing) {
    open_picture();
    export_picture_as_jpeg();
    ASSERT_EQ(dialogs.size(), 1u);
    open_picture();  // another capture takes the editor's place
    answer_dialog(0, out / "late");
    frame();
    frame();
    EXPECT_FALSE(fs::exists(out / "late.jpg"));
    EXPECT_TRUE(fs::is_empty(out));
    EXPECT_NE(told(), "Exported late.jpg");

    // The next question shows, for the picture open now.
    export_picture_as_jpeg();
    ASSERT_EQ(dialogs.size(), 2u);
    answer_dialog(1, out / "now");
    frame();
    EXPECT_TRUE(fs::exists(out / "now.jpg"));
}

// The guide's two exports: each shows its dialog, the frames go on, and the
// answer is written on a later frame; an answer after the guide was closed
// does nothing.
TEST_F(AppDialogsTest, AGuideExportIsFinishedOnALaterFrameForTheSameGuideOnly) {
    open_guide();
    export_guide("Web page (.html)##action");
    ASSERT_EQ(dialogs.size(), 1u);
    EXPECT_EQ(dialogs[0].dialog.title, "Export guide");
    EXPECT_EQ(dialogs[0].dialog.filter.patterns, std::vector<std::string>{"*.html"});
    frames_while_open(1);
    export_guide("Editable guide (.kivoguide)##action");
    frames_while_open(1);
    answer_dialog(0, out / "page.html");
    frame();
    EXPECT_TRUE(fs::exists(out / "page.html"));
    EXPECT_EQ(told(), "Saved page.html");

    export_guide("Editable guide (.kivoguide)##action");
    ASSERT_EQ(dialogs.size(), 2u);
    EXPECT_EQ(dialogs[1].dialog.filter.patterns, std::vector<std::string>{"*.kivoguide"});
    frames_while_open(2);
    answer_dialog(1, out / "copy");
    // The file is written on a worker: the frames go on meanwhile.
    ASSERT_TRUE(test_support::wait_until([&] {
        frame();
        return told().starts_with("Saved copy.kivoguide");
    })) << told();
    EXPECT_TRUE(fs::exists(out / "copy.kivoguide"));

    export_guide("Editable guide (.kivoguide)##action");
    ASSERT_EQ(dialogs.size(), 3u);
    open_guide("other.html");  // another guide opened while the dialog was open
    answer_dialog(2, out / "late");
    frame();
    frame();
    EXPECT_FALSE(fs::exists(out / "late.kivoguide"));

    export_guide("Editable guide (.kivoguide)##action");
    ASSERT_EQ(dialogs.size(), 4u);
    app->open_item = open::Nothing{};  // closed while the dialog was open
    answer_dialog(3, out / "closed");
    frame();
    EXPECT_FALSE(fs::exists(out / "closed.kivoguide"));
}

// A notice shows with the kind its producer gave it, never one read from its
// words: a refused export used to show with the success tick.
TEST_F(AppDialogsTest, NoticesShowWithTheKindTheirProducerGave) {
    std::ofstream(out / "taken.kivoguide") << "someone's guide";
    const auto export_picture_to = [&](const fs::path& chosen) {
        open_picture();
        export_picture_as_jpeg();
        answer_dialog(dialogs.size() - 1, chosen);
        frame();
    };
    const auto export_guide_to = [&](const fs::path& chosen) {
        open_guide();
        export_guide("Editable guide (.kivoguide)##action");
        answer_dialog(dialogs.size() - 1, chosen);
        // Written on a worker: its last word comes a few frames later.
        frame();
        ASSERT_TRUE(test_support::wait_until([&] {
            frame();
            return !app->guide_export;
        }));
    };
    const auto delete_steps = [&](int count) {
        open_guide();
        for (int i = 0; i < count; ++i) press(shell::Key::Delete);
    };
    const struct Row {
        const char* producer;
        std::function<void()> act;
        std::string opens_with;
        NoticeKind kind;
    } rows[] = {
        {"picture export", [&] { export_picture_to(out / "copy"); }, "Exported copy.jpg", NoticeKind::Done},
        {"picture export refused", [&] { export_picture_to(out / "missing" / "copy"); }, "Export failed: ",
         NoticeKind::Failure},
        {"guide export", [&] { export_guide_to(out / "mine"); }, "Saved mine.kivoguide", NoticeKind::Done},
        {"guide export onto a file unasked", [&] { export_guide_to(out / "taken"); },
         "Couldn't save the guide: taken.kivoguide already exists", NoticeKind::Failure},
        {"step deleted", [&] { delete_steps(1); }, "Step deleted", NoticeKind::Done},
        {"the last step kept", [&] { delete_steps(3); }, "A guide needs at least one step", NoticeKind::Failure},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.producer);
        app->toast.reset();
        row.act();
        ASSERT_TRUE(app->toast);
        EXPECT_TRUE(app->toast->text.starts_with(row.opens_with)) << app->toast->text;
        EXPECT_EQ(app->toast->kind, row.kind) << app->toast->text;
    }
}

// The delete question lets the frames go on; one question at a time; the
// capture goes with the answer, on the next frame.
TEST_F(AppDialogsTest, ADeleteQuestionLetsTheFramesGoOnAndDeletesWithTheAnswer) {
    hold_answers = true;
    const fs::path dir = app->settings.save_dir;
    fs::create_directories(dir);
    for (const char* name : {"a.png", "b.png"}) std::ofstream(dir / name) << "x";
    app->refresh_library();
    const auto item = [&](const std::string& name) {
        for (const auto& listed : app->library_state.items)
            if (listed.path == dir / name) return listed;
        ADD_FAILURE() << name << " is not listed";
        return library::LibraryItem{};
    };
    app->confirm_and_delete_item(item("a.png"));
    ASSERT_EQ(held_answers.size(), 1u);
    for (int i = 0; i < 5; ++i) frame();
    app->confirm_and_delete_item(item("b.png"));
    app->library_state.selection.paths = {dir / "a.png", dir / "b.png"};
    app->delete_selected_items();
    EXPECT_EQ(questions.size(), 1u) << "one question at a time";
    EXPECT_TRUE(fs::exists(dir / "a.png"));

    std::thread([answer = held_answers[0]] { answer(true); }).join();
    EXPECT_TRUE(fs::exists(dir / "a.png")) << "deleted by the main thread's frame";
    frame();
    EXPECT_FALSE(fs::exists(dir / "a.png"));
    EXPECT_TRUE(fs::exists(dir / "b.png"));

    // Free again: a cancelled question deletes nothing.
    app->confirm_and_delete_item(item("b.png"));
    ASSERT_EQ(held_answers.size(), 2u);
    std::thread([answer = held_answers[1]] { answer(false); }).join();
    frame();
    EXPECT_TRUE(fs::exists(dir / "b.png"));
}

}  // namespace
}  // namespace kivo::app
