#include <gtest/gtest.h>

#include <fstream>
#include <memory>

#include "core/clock.hpp"

#include "guide/editable_copy.hpp"
#include "guide/editor/open_guide_file.hpp"
#include "guide/guide_fixtures.hpp"
#include "guide/packed_file.hpp"
#include "library/naming.hpp"
#include "test_support/process.hpp"
#include "test_support/temp_dir.hpp"

namespace kivo::guide::editor {
namespace {

namespace fs = std::filesystem;

void write_bytes(const fs::path& p, const std::vector<std::uint8_t>& bytes) {
    std::ofstream(p, std::ios::binary).write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
}

std::string read_all(const fs::path& p) {
    std::ifstream in(p, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), {}};
}

// The guide's first save runs on its worker: its outcome, once it came.
PanelOutcome first_save(GuideEditor& e) {
    PanelOutcome out;
    EXPECT_TRUE(test_support::wait_until([&] {
        out = e.poll_save();
        return !e.saving();
    }));
    return out;
}

std::size_t entries_in(const fs::path& folder) {
    return fs::exists(folder) ? std::size_t(std::distance(fs::directory_iterator(folder), fs::directory_iterator()))
                              : 0;
}

class OpeningGuideFiles : public ::testing::Test {
protected:
    test_support::TempDir dir;
    const fs::path save_dir = dir / "Pictures";
};

TEST_F(OpeningGuideFiles, AGuideBecomesANewPageInTheSaveFolder) {
    const GuideDoc doc = guide::test::three_step_guide();
    write_bytes(dir / "shared.kivoguide", *pack_guide_file(doc));
    auto opened = open_guide_file(dir / "shared.kivoguide", save_dir, Waker());
    ASSERT_TRUE(opened.editor) << opened.notice;
    EXPECT_EQ(opened.notice, "Guide opened: 3 steps \u2014 it is in your library now");
    const fs::path page = opened.editor->page_path;
    EXPECT_EQ(page.parent_path(), save_dir);
    EXPECT_TRUE(fs::exists(page)) << "the page's name is reserved at once";
    EXPECT_TRUE(opened.editor->saving()) << "the guide's worker writes it";
    EXPECT_TRUE(std::holds_alternative<PanelOutcome::RefreshLibrary>(first_save(*opened.editor).v));
    EXPECT_GT(fs::file_size(page), 0u);
    EXPECT_EQ(opened.editor->page_size, fs::file_size(page));
    EXPECT_TRUE(fs::exists(editable_copy_dir(page) / "guide.json"));
    EXPECT_FALSE(opened.editor->dirty);

    // What the worker wrote is what a save in place of the same guide writes.
    const test_support::TempDir other;
    GuideEditor reference(Waker(), other.path() / page.filename(), GuideDoc(doc));
    ASSERT_TRUE(reference.save_now());
    EXPECT_EQ(read_all(page), read_all(reference.page_path));
    EXPECT_EQ(read_all(editable_copy_dir(page) / "guide.json"), read_all(editable_copy_dir(reference.page_path) / "guide.json"));

    // Opened twice: two independent guides.
    auto again = open_guide_file(dir / "shared.kivoguide", save_dir, Waker());
    ASSERT_TRUE(again.editor);
    EXPECT_NE(again.editor->page_path, page);

    GuideDoc one = doc;
    one.steps.resize(1);
    write_bytes(dir / "one.kivoguide", *pack_guide_file(one));
    EXPECT_EQ(open_guide_file(dir / "one.kivoguide", save_dir, Waker()).notice,
              "Guide opened: 1 step \u2014 it is in your library now");
}

TEST_F(OpeningGuideFiles, ARefusedFileWritesNothing) {
    const GuideDoc doc = guide::test::three_step_guide();
    std::string json = *GuideFile::from_guide(doc).to_json_compact();
    const std::string name = shot_file_name(doc.steps[0].shot->hash);
    for (auto at = json.find(name); at != std::string::npos; at = json.find(name)) json.replace(at, name.size(), "../x.png");
    std::vector<std::uint8_t> hostile(kPackedFirstLine.begin(), kPackedFirstLine.end());
    put_entry(hostile, "guide.json", std::span(reinterpret_cast<const std::uint8_t*>(json.data()), json.size()));
    write_bytes(dir / "hostile.kivoguide", hostile);
    write_bytes(dir / "short.kivoguide", {'K', 'I'});

    struct Case {
        const char* file;
        std::string notice;
    };
    const Case cases[] = {
        {"hostile.kivoguide", "Cannot open hostile.kivoguide: screenshot ../x.png is missing: not a plain file name"},
        {"short.kivoguide", "Cannot open short.kivoguide: this isn't a Kivo guide file"},
        {"absent.kivoguide", "Cannot open absent.kivoguide: reading " + (dir / "absent.kivoguide").string() + ": "},
    };
    for (const Case& c : cases) {
        auto opened = open_guide_file(dir / c.file, save_dir, Waker());
        EXPECT_FALSE(opened.editor);
        EXPECT_TRUE(opened.notice.starts_with(c.notice)) << opened.notice;
    }
    EXPECT_EQ(entries_in(save_dir), 0u);
}

// A failed first save is told as the guide's saves tell theirs; the guide
// stays open with its changes, and a later save writes it whole.
TEST_F(OpeningGuideFiles, AFailedFirstSaveIsToldAndTheGuideKeptToSaveAgain) {
    write_bytes(dir / "g.kivoguide", *pack_guide_file(guide::test::three_step_guide()));
    // The copy folder's parent is a file, so the copy cannot be made.
    fs::create_directories(save_dir);
    std::ofstream(save_dir / ".kivo") << "in the way";
    auto opened = open_guide_file(dir / "g.kivoguide", save_dir, Waker());
    ASSERT_TRUE(opened.editor) << opened.notice;
    const PanelOutcome outcome = first_save(*opened.editor);
    const auto* notice = std::get_if<PanelOutcome::Notice>(&outcome.v);
    ASSERT_TRUE(notice);
    EXPECT_TRUE(notice->text.starts_with("Couldn't save the guide: creating ")) << notice->text;
    EXPECT_TRUE(opened.editor->dirty) << "its changes are still to be written";

    fs::remove(save_dir / ".kivo");
    ASSERT_TRUE(opened.editor->save_now());
    EXPECT_GT(fs::file_size(opened.editor->page_path), 0u);
    EXPECT_TRUE(fs::exists(editable_copy_dir(opened.editor->page_path) / "guide.json"));
}

// A folder that would not even take the page's name refuses the guide at once.
TEST_F(OpeningGuideFiles, AnUnwritableFolderRefusesTheGuideAtOnce) {
    write_bytes(dir / "g.kivoguide", *pack_guide_file(guide::test::three_step_guide()));
    std::ofstream(save_dir) << "a file where the folder should be";
    auto opened = open_guide_file(dir / "g.kivoguide", save_dir, Waker());
    EXPECT_FALSE(opened.editor);
    EXPECT_TRUE(opened.notice.starts_with("Could not save the guide: ")) << opened.notice;
}

}  // namespace
}  // namespace kivo::guide::editor
