#include <gtest/gtest.h>

#include <fstream>

#include "editor/open_picture.hpp"
#include "editor/save.hpp"
#include "editor_fixtures.hpp"
#include "library/naming.hpp"
#include "test_support/files.hpp"
#include "test_support/temp_dir.hpp"

namespace kivo::editor {
namespace {

namespace fs = std::filesystem;
using namespace testing;

class OpenPicture : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(save_edit(path, base, marks, plain_effects(), 3, true));
    }

    test_support::TempDir dir;
    fs::path path = dir / "shot.png";
    library::CompanionPaths companions = library::companion_paths(path);
    RgbaImage base = gradient(30, 20);
    std::vector<Annotation> marks{arrow({1, 1}, {20, 15})};
    Fixture f;
};

TEST_F(OpenPicture, WithItsMarks) {
    auto e = open_library_picture(path, f.clipboard);
    ASSERT_TRUE(e) << e.error().full();
    EXPECT_EQ(*e->picture, base);
    EXPECT_EQ(e->annotations, marks);
    EXPECT_EQ(e->next_step, 3u);
    EXPECT_FALSE(e->base_changed);
}

TEST_F(OpenPicture, DamagedCompanionsAreSetAsideNotOverwritten) {
    std::ofstream(companions.project, std::ios::app) << " trailing";
    const auto good_original = test_support::read_bytes(companions.original);

    auto e = open_library_picture(path, f.clipboard);
    ASSERT_TRUE(e) << e.error().full();
    EXPECT_TRUE(e->annotations.empty());
    EXPECT_TRUE(e->base_changed);
    EXPECT_EQ(e->picture->width, 30u);
    EXPECT_EQ(test_support::read_bytes(companions.original.string() + ".bak"), good_original);
    EXPECT_TRUE(fs::exists(companions.project.string() + ".bak"));

    ASSERT_TRUE(e->save());
    EXPECT_TRUE(fs::exists(companions.original)) << "written again";
    EXPECT_EQ(test_support::read_bytes(companions.original.string() + ".bak"), good_original);

    // Damaged again: the earlier backup keeps a numbered name.
    std::ofstream(companions.project) << "{";
    ASSERT_TRUE(open_library_picture(path, f.clipboard));
    EXPECT_TRUE(fs::exists(companions.project.string() + ".bak"));
    EXPECT_TRUE(fs::exists(companions.project.string() + ".bak.1"));
}

TEST_F(OpenPicture, AnUnreadablePictureSaysWhich) {
    fs::remove(companions.project);
    std::ofstream(path) << "not a picture";
    auto e = open_library_picture(path, f.clipboard);
    ASSERT_FALSE(e);
    EXPECT_EQ(e.error().text(), "cannot open " + path.string());
    EXPECT_TRUE(fs::exists(companions.original)) << "nothing set aside when nothing opens";
}

}  // namespace
}  // namespace kivo::editor
