#include <gtest/gtest.h>

#include <fstream>
#include <memory>

#include "core/clock.hpp"

#include "guide/editable_copy.hpp"
#include "guide/editor/open_guide_file.hpp"
#include "guide/guide_fixtures.hpp"
#include "guide/packed_file.hpp"
#include "library/naming.hpp"
#include "test_support/temp_dir.hpp"

namespace kivo::guide::editor {
namespace {

namespace fs = std::filesystem;

void write_bytes(const fs::path& p, const std::vector<std::uint8_t>& bytes) {
    std::ofstream(p, std::ios::binary).write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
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
    EXPECT_GT(fs::file_size(page), 0u);
    EXPECT_EQ(opened.editor->page_size, fs::file_size(page));
    EXPECT_TRUE(fs::exists(editable_copy_dir(page) / "guide.json"));
    EXPECT_FALSE(opened.editor->dirty);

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

TEST_F(OpeningGuideFiles, AFailedSaveLeavesNoReservedPage) {
    write_bytes(dir / "g.kivoguide", *pack_guide_file(guide::test::three_step_guide()));
    // The copy folder's parent is a file, so the copy cannot be made.
    fs::create_directories(save_dir);
    std::ofstream(save_dir / ".kivo") << "in the way";
    auto opened = open_guide_file(dir / "g.kivoguide", save_dir, Waker());
    EXPECT_FALSE(opened.editor);
    EXPECT_TRUE(opened.notice.starts_with("Could not save the guide: creating ")) << opened.notice;
    EXPECT_EQ(entries_in(save_dir), 1u) << "only what was there";
}

TEST_F(OpeningGuideFiles, AFailedSaveLeavesNoEditableCopy) {
    // A still clock, so the page's name is known before the guide is opened.
    set_clock(std::make_shared<FakeClock>());
    const fs::path page = library::unique_capture_path(save_dir, "html");
    library::release_reservation(page);
    // The pictures are written into the copy, then "guide.json" cannot be.
    fs::create_directories(editable_copy_dir(page) / ".guide.json.part");
    write_bytes(dir / "g.kivoguide", *pack_guide_file(guide::test::three_step_guide()));

    auto opened = open_guide_file(dir / "g.kivoguide", save_dir, Waker());
    set_clock(nullptr);
    EXPECT_FALSE(opened.editor);
    EXPECT_TRUE(opened.notice.starts_with("Could not save the guide: ")) << opened.notice;
    EXPECT_FALSE(fs::exists(page));
    EXPECT_FALSE(fs::exists(editable_copy_dir(page)));
}

}  // namespace
}  // namespace kivo::guide::editor
