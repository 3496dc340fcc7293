#include <gtest/gtest.h>

#include <fstream>

#include "fake_shell.hpp"
#include "guide/editor/open_guide_file.hpp"
#include "guide/guide_fixtures.hpp"
#include "guide/packed_file.hpp"
#include "library/listing.hpp"
#include "open_requests/open_requests.hpp"
#include "test_support/process.hpp"

namespace kivo::app {
namespace {

namespace fs = std::filesystem;

class AppGuideTest : public ::testing::Test, public testing::AppFixture {
protected:
    fs::path guide_file(const std::string& name, const std::vector<std::uint8_t>& bytes) {
        const fs::path file = folder / name;
        std::ofstream(file, std::ios::binary).write(reinterpret_cast<const char*>(bytes.data()),
                                                    std::streamsize(bytes.size()));
        return file;
    }
    fs::path three_steps() {
        return guide_file("three.kivoguide", *guide::pack_guide_file(guide::test::three_step_guide()));
    }

    guide::editor::GuideEditor* open_guide() {
        auto* item = std::get_if<open::GuideEditor>(&app->open_item);
        return item ? item->editor.get() : nullptr;
    }
    std::string notice() const { return app->toast ? app->toast->text : ""; }

    // Frames until the guide file being opened has been dealt with.
    void frames_until_opened() {
        frame();
        ASSERT_TRUE(test_support::wait_until([&] {
            frame();
            return !app->guide_opening;
        }, std::chrono::minutes(2)));
    }
    // Pages and editable copies in the save folder.
    std::vector<fs::path> saved_guides() const {
        std::vector<fs::path> out;
        std::error_code ec;
        for (const auto& e : fs::recursive_directory_iterator(folder / "Kivo", ec))
            if (e.path().extension() == ".html" || e.path().extension() == ".guide") out.push_back(e.path());
        return out;
    }
    // A picture open in the editor, as the item the guide would replace.
    void open_a_picture() {
        app->open_item = open::Editor{editor::Editor(folder / "a.png", RgbaImage::filled(4, 4), std::nullopt, true)};
    }
};

TEST_F(AppGuideTest, AGuideFileHandedToTheProgramOpensAsANewGuide) {
    open_requests::push(three_steps());
    app->hide_main_window(headless.gui());
    frames_until_opened();
    ASSERT_TRUE(open_guide());
    EXPECT_EQ(notice(), "Guide opened: 3 steps \u2014 it is in your library now");
    EXPECT_EQ(open_guide()->page_path.parent_path(), folder.path() / "Kivo");
    EXPECT_FALSE(open_guide()->saving());
    EXPECT_GT(fs::file_size(open_guide()->page_path), 0u) << "written before the guide opened";
    EXPECT_EQ(open_guide()->page_size, fs::file_size(open_guide()->page_path));
    EXPECT_EQ(app->window_state, WindowState::Normal) << "the main window is shown first";
}

// The opened guide is a new item of the library: a tab that hides guides
// would hide it.
TEST_F(AppGuideTest, OpeningAGuideFileShowsTheWholeLibrary) {
    app->library_state.tab = library::LibraryTab::Images;
    open_requests::push(three_steps());
    frames_until_opened();
    ASSERT_TRUE(open_guide());
    EXPECT_EQ(app->library_state.tab, library::LibraryTab::All);
}

TEST_F(AppGuideTest, ADroppedGuideFileOpensWhileNothingIsOpen) {
    host.dropped = {folder / "notes.txt", three_steps()};
    frame();
    host.dropped.clear();
    frames_until_opened();
    ASSERT_TRUE(open_guide());
    const fs::path first = open_guide()->page_path;

    // With a guide open, drops are the main window's business.
    host.dropped = {three_steps()};
    frames_until_opened();
    EXPECT_EQ(open_guide()->page_path, first);
}

// A long guide of the library is read from its editable copy on the guide
// opening's worker: the click returns at once, the frames go on meanwhile,
// and the guide opens in a later frame with a notice that says it was read
// step by step.
TEST_F(AppGuideTest, ALongLibraryGuideOpensOnAWorkerWithItsProgress) {
    constexpr std::size_t kSteps = 2 * guide::editor::kPageProgressSteps + 1;
    const fs::path page = folder / "Kivo" / "long.html";
    {
        guide::GuideDoc doc;
        doc.title = "Long";
        const guide::ShotRef shot = guide::test::solid_shot(0xff0000ffu, 8, 8);
        for (std::size_t i = 0; i < kSteps; ++i) doc.steps.push_back(guide::test::make_step(shot, std::to_string(i)));
        guide::editor::GuideEditor writer(Waker(), page, std::move(doc));
        writer.dirty = true;
        ASSERT_TRUE(writer.save_now());
    }
    app->refresh_library();
    app->open_library_item(library::LibraryItem{page, "long.html", 0, library::ItemKind::Guide});
    EXPECT_TRUE(std::holds_alternative<open::Nothing>(app->open_item)) << "the click read the guide itself";
    EXPECT_TRUE(app->guide_opening);
    ASSERT_TRUE(frames_until([&] { return open_guide() != nullptr; }));
    EXPECT_FALSE(app->guide_opening);
    EXPECT_EQ(open_guide()->page_path, page);
    ASSERT_EQ(open_guide()->doc.steps.size(), kSteps);
    EXPECT_EQ(open_guide()->doc.steps.back().title, std::to_string(kSteps - 1));
    EXPECT_EQ(open_guide()->page_size, fs::file_size(page));
    EXPECT_EQ(notice(), "Opened long.html: 1001 steps");
}

// A guide of the library whose copy cannot be read is still a page: it goes
// to the desktop, and nothing opens.
TEST_F(AppGuideTest, ALibraryGuideThatCannotBeReadGoesToTheDesktop) {
    const fs::path page = folder / "Kivo" / "lost.html";
    std::ofstream(page) << "<html></html>";
    std::vector<fs::path> handed;
    app->services.open_with_default_app = [&](const fs::path& file, platform::OpenFailed) { handed.push_back(file); };
    app->open_library_item(library::LibraryItem{page, "lost.html", 0, library::ItemKind::Guide});
    ASSERT_TRUE(frames_until([&] { return !app->guide_opening; }));
    EXPECT_EQ(handed, std::vector<fs::path>{page});
    EXPECT_TRUE(std::holds_alternative<open::Nothing>(app->open_item));
}

TEST_F(AppGuideTest, ARefusedFileChangesNothing) {
    open_a_picture();
    open_requests::push(guide_file("cut.kivoguide", {'K', 'I', 'V', 'O'}));
    frames_until_opened();
    EXPECT_TRUE(std::holds_alternative<open::Editor>(app->open_item));
    EXPECT_EQ(notice(), "Cannot open cut.kivoguide: this isn't a Kivo guide file");
    EXPECT_TRUE(fs::is_empty(folder / "Kivo"));
}

// A picture that does not decode fails the guide's first save: nothing of
// it stays in the library, the picture open before stays open, and the
// notice tells the failure (never the opening).
TEST_F(AppGuideTest, AGuideWithADamagedPictureLeavesNoPageAndThePreviousItem) {
    std::vector<std::uint8_t> damaged = *encode_png(RgbaImage::filled(64, 64, 0xff00ff00u), 1);
    for (std::size_t i = 45; i + 16 < damaged.size(); ++i) damaged[i] ^= 0x5a;  // the pixels, not the header
    guide::GuideDoc doc;
    doc.steps.push_back(guide::test::make_step(*guide::Shot::from_png(damaged), "broken"));
    open_a_picture();
    open_requests::push(guide_file("damaged.kivoguide", *guide::pack_guide_file(doc)));
    frames_until_opened();
    EXPECT_TRUE(std::holds_alternative<open::Editor>(app->open_item));
    EXPECT_TRUE(notice().starts_with("Could not save the guide: ")) << notice();
    EXPECT_TRUE(saved_guides().empty());
    // Other items still open afterwards.
    open_requests::push(three_steps());
    frames_until_opened();
    EXPECT_TRUE(open_guide());
}

// Close while a guide file is being opened stops the opening: what it wrote
// goes, and the item open before stays.
TEST_F(AppGuideTest, CloseStopsAnOpeningAndLeavesNothing) {
    RgbaImage picture = RgbaImage::filled(1280, 800, 0xff808080u);
    guide::GuideDoc doc;
    for (int i = 0; i < 40; ++i) {
        picture.at(std::uint32_t(i * 20), 10)[0] = std::uint8_t(i);
        doc.steps.push_back(guide::test::make_step(*guide::Shot::encode(picture), "step"));
    }
    open_a_picture();
    open_requests::push(guide_file("long.kivoguide", *guide::pack_guide_file(doc)));
    ASSERT_TRUE(test_support::wait_until([&] {
        frame();
        return notice().starts_with("Opening long.kivoguide: step ");
    })) << notice();
    app->command_sender().send(AppCommand::CloseItem);
    frames_until_opened();
    EXPECT_EQ(notice(), "Opening long.kivoguide cancelled");
    EXPECT_TRUE(std::holds_alternative<open::Editor>(app->open_item)) << "Close stopped the opening only";
    EXPECT_TRUE(saved_guides().empty());
}

TEST_F(AppGuideTest, TheOpenGuideSavesItselfAfterAPause) {
    open_requests::push(three_steps());
    frames_until_opened();
    ASSERT_TRUE(open_guide());
    guide::editor::GuideEditor& guide = *open_guide();
    guide.doc.title = "Renamed";
    guide.dirty = true;
    guide.last_edit = clock->now();
    frame();
    EXPECT_FALSE(guide.saving()) << "not before 1.2 s";
    clock->advance(std::chrono::milliseconds(1300));
    frame();
    ASSERT_TRUE(guide.saving());
    ASSERT_TRUE(test_support::wait_until([&] {
        frame();
        return !guide.saving();
    }));
    EXPECT_FALSE(guide.dirty);
    EXPECT_EQ(guide.page_size, fs::file_size(guide.page_path));
}

TEST_F(AppGuideTest, AGuideThatCannotBeSavedStaysOpen) {
    open_requests::push(three_steps());
    frames_until_opened();
    ASSERT_TRUE(open_guide());
    std::ofstream(folder / "in-the-way") << "a file";
    open_guide()->page_path = folder / "in-the-way" / "g.html";
    open_guide()->dirty = true;
    app->command_sender().send(AppCommand::CloseItem);
    frame();
    ASSERT_TRUE(open_guide()) << "closing failed, so the guide stays";
    EXPECT_TRUE(notice().starts_with("Could not save: creating ")) << notice();

    open_guide()->page_path = folder / "Kivo" / "g.html";
    app->command_sender().send(AppCommand::CloseItem);
    frame();
    EXPECT_FALSE(is_open(app->open_item));
    EXPECT_GT(fs::file_size(folder / "Kivo" / "g.html"), 0u);
}

}  // namespace
}  // namespace kivo::app
