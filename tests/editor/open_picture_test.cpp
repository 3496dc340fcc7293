/*
 * These tests save pictures with save_edit into temporary directories, damage, swap or rename the
 * files on disk, and open the result with open_library_picture. What comes back is checked through
 * the picture, its marks, base_changed and the notice, and often through a further save and
 * reopening. The fixture starts its tests from one saved edit, while the HostileNames tests build
 * their own directories. Each step depends on the files left by the one before, so bytes needed
 * for a later comparison are read before the call that moves or replaces them.
 */
#include <gtest/gtest.h>

#include <fstream>

#include "core/image_codecs.hpp"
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
    // Also called by hand to reset the files between cases, so it has to work over files that
    // already exist. The 3 is the step number that WithItsMarks expects back as next_step.
    void SetUp() override {
        ASSERT_TRUE(save_edit(path, base, marks, plain_effects(), 3, true));
    }

    // Members initialise in declaration order: path is built from dir and companions from path, so
    // this order must stay.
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
    // The unmarked base comes back, with the marks beside it as separate annotations, so they stay
    // editable.
    EXPECT_EQ(*e->picture, base);
    EXPECT_EQ(e->annotations, marks);
    EXPECT_EQ(e->next_step, 3u);
    EXPECT_FALSE(e->base_changed);
    EXPECT_EQ(e->notice, std::nullopt);
}

TEST_F(OpenPicture, DamagedCompanionsAreSetAsideNotOverwritten) {
    // The project keeps its full content and only gains text after the end, so the parser has to
    // reject trailing data. The temporary stream closes at the end of the statement, so the bytes
    // are on disk before the opening.
    std::ofstream(companions.project, std::ios::app) << " trailing";
    // The original is undamaged but gets set aside together with the project, so its bytes are
    // read while it is still in place.
    const auto good_original = test_support::read_bytes(companions.original);

    auto e = open_library_picture(path, f.clipboard);
    ASSERT_TRUE(e) << e.error().full();
    EXPECT_TRUE(e->annotations.empty());
    // The original has left its place, so the next save has to write a base again, as checked
    // after save() below.
    EXPECT_TRUE(e->base_changed);
    EXPECT_EQ(e->picture->width, 30u);
    EXPECT_EQ(test_support::read_bytes(companions.original.string() + ".bak"), good_original);
    EXPECT_TRUE(fs::exists(companions.project.string() + ".bak"));
    EXPECT_EQ(e->notice,
              Notice::failed("Couldn't read the marks of shot.png; opened without them, the old files kept as .bak"));

    ASSERT_TRUE(e->save());
    EXPECT_TRUE(fs::exists(companions.original)) << "written again";
    EXPECT_EQ(test_support::read_bytes(companions.original.string() + ".bak"), good_original);

    // Damaged again: the earlier backup keeps a numbered name.
    std::ofstream(companions.project) << "{";
    auto again = open_library_picture(path, f.clipboard);
    ASSERT_TRUE(again);
    EXPECT_TRUE(again->notice);
    EXPECT_TRUE(fs::exists(companions.project.string() + ".bak"));
    // The first .bak was already taken by the earlier opening, so this one moves to .bak.1 and
    // replaces nothing.
    EXPECT_TRUE(fs::exists(companions.project.string() + ".bak.1"));

    // Told once: with nothing left to set aside, the next opening is quiet.
    auto quiet = open_library_picture(path, f.clipboard);
    ASSERT_TRUE(quiet);
    EXPECT_EQ(quiet->notice, std::nullopt);
}

TEST_F(OpenPicture, AnUnreadablePictureSaysWhich) {
    fs::remove(companions.project);
    std::ofstream(path) << "not a picture";
    auto e = open_library_picture(path, f.clipboard);
    ASSERT_FALSE(e);
    EXPECT_EQ(e.error().text(), "cannot open " + path.string());
    // The original must stay put until the picture is known to decode; moving it earlier would
    // disturb files for an opening that fails.
    EXPECT_TRUE(fs::exists(companions.original)) << "nothing set aside when nothing opens";
}

// Names that read alike once their invalid bytes are shown as U+FFFD: each
// picture opens, saves and is deleted with its own companions only.
TEST(HostileNames, EachPictureKeepsItsOwnEdits) {
    test_support::TempDir dir;
    Fixture f;
    // A lone E9 or FF byte is invalid UTF-8, while EF BF BD is U+FFFD itself, so the first three
    // names look the same when shown but differ in bytes. The last is 228 + 1 + 4 = 233 bytes
    // long.
    const std::vector<std::string> names = {"caf\xe9.png", "caf\xEF\xBF\xBD.png", "caf\xff.png",
                                            std::string(228, 'n') + "\xe9.png"};  // room for a companion's temporary
    // The index sets both the width and the arrow's end, so a mix-up of two pictures shows: index
    // 0 is 20 wide with an end at (2, 5), index 3 is 23 wide with an end at (5, 5).
    const auto base_of = [](std::size_t i) { return gradient(20 + std::uint32_t(i), 10); };
    const auto marks_of = [](std::size_t i) { return std::vector<Annotation>{arrow({1, 1}, {float(i) + 2, 5})}; };
    // All are saved before any is opened, so a shared companion name would let a later save
    // overwrite an earlier one and fail the checks.
    for (std::size_t i = 0; i < names.size(); ++i)
        ASSERT_TRUE(save_edit(dir / names[i], base_of(i), marks_of(i), plain_effects(), 2, true));

    const auto expect_own = [&](std::size_t i) {
        SCOPED_TRACE(names[i]);
        auto e = open_library_picture(dir / names[i], f.clipboard);
        ASSERT_TRUE(e) << e.error().full();
        EXPECT_EQ(*e->picture, base_of(i));
        EXPECT_EQ(e->annotations, marks_of(i));
    };
    for (std::size_t i = 0; i < names.size(); ++i) expect_own(i);

    // An edit of one saves over nobody else's picture.
    auto first = open_library_picture(dir / names[0], f.clipboard);
    ASSERT_TRUE(first);
    first->annotations.push_back(arrow({3, 3}, {9, 9}));
    ASSERT_TRUE(first->save());
    // Starts at 1 because the first picture now has an extra mark and is deleted next.
    for (std::size_t i = 1; i < names.size(); ++i) expect_own(i);

    ASSERT_TRUE(library::delete_capture_files(dir / names[0]));
    for (std::size_t i = 1; i < names.size(); ++i) expect_own(i);
}

TEST(HostileNames, ANameWithNoRoomForItsCompanionsFailsToSaveClearly) {
    test_support::TempDir dir;
    Fixture f;
    const fs::path picture = dir / (std::string(251, 'n') + ".png");  // 255 bytes
    // Saved under a short name and then renamed, because saving under the long one is the very
    // thing that fails. The companions keep the short name, so the picture opens alone.
    ASSERT_TRUE(save_edit(dir / "short.png", gradient(20, 10), {}, plain_effects(), 1, true));
    fs::rename(dir / "short.png", picture);
    const auto before = test_support::read_bytes(picture);

    auto e = open_library_picture(picture, f.clipboard);
    ASSERT_TRUE(e) << e.error().full();
    EXPECT_EQ(*e->picture, gradient(20, 10));
    e->annotations.push_back(arrow({1, 1}, {9, 9}));
    const auto saved = e->save();
    ASSERT_FALSE(saved);
    EXPECT_NE(saved.error().full().find("File name too long"), std::string::npos) << saved.error().full();
    // The picture is as it was, and nothing was written under a shortened
    // name that some other file could own.
    EXPECT_EQ(test_support::read_bytes(picture), before);
    // The iterator doesn't descend into .kivo, so a temporary file left beside the picture would
    // make this 3.
    EXPECT_EQ(std::distance(fs::directory_iterator(dir.path()), fs::directory_iterator()), 2);  // it and .kivo
    ASSERT_TRUE(library::delete_capture_files(picture));
    EXPECT_FALSE(fs::exists(picture));
}

// A stop between the renames of one save leaves some files of the new save
// beside others of the previous one. Opening shows the picture as last saved,
// never the picture's marks or base from another save, and loses nothing.
TEST_F(OpenPicture, FilesOfDifferentSavesOpenAsThePictureAlone) {
    test_support::TempDir later_dir;
    const fs::path later = later_dir / "shot.png";
    // Same file name and same 30 x 20 size as the fixture's picture, so neither can give the mix
    // away; only the content differs.
    ASSERT_TRUE(save_edit(later, solid(30, 20, {9, 99, 199, 255}), std::vector{rect({2, 2}, {9, 9})}, plain_effects(), 5, true));
    const library::CompanionPaths later_companions = library::companion_paths(later);
    const struct {
        const char* name;
        fs::path from, to;
    } cases[] = {
        {"picture renamed, companions not", later, path},
        {"original renamed, project not", later_companions.original, companions.original},
        {"project of a later save", later_companions.project, companions.project},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Rewrites the files, undoing the copy made by the previous case.
        SetUp();
        const auto old_project = test_support::read_bytes(companions.project);
        const auto old_original = test_support::read_bytes(companions.original);
        fs::copy_file(c.from, c.to, fs::copy_options::overwrite_existing);
        // Read after the copy: in the first case this is the later picture, in the other two the
        // fixture's own.
        const auto picture_file = test_support::read_bytes(path);

        auto e = open_library_picture(path, f.clipboard);
        ASSERT_TRUE(e) << e.error().full();
        EXPECT_TRUE(e->annotations.empty());
        EXPECT_TRUE(e->base_changed);
        EXPECT_EQ(*e->picture, *decode_image(picture_file)) << "the picture as saved";
        ASSERT_TRUE(e->notice);
        EXPECT_NE(e->notice->text.find("shot.png opened as last saved"), std::string::npos) << e->notice->text;
        EXPECT_TRUE(e->notice->failure()) << "the marks did not open";
        // Set aside whole, whichever of them was the newer one.
        EXPECT_EQ(test_support::read_bytes(companions.project.string() + ".bak"),
                  c.to == companions.project ? test_support::read_bytes(later_companions.project) : old_project);
        // The copied file is the one backed up in its later form: the second case gives the later
        // original with the old project, the third the reverse, and the first the old pair.
        EXPECT_EQ(test_support::read_bytes(companions.original.string() + ".bak"),
                  c.to == companions.original ? test_support::read_bytes(later_companions.original) : old_original);

        // The next save keeps the picture as it was shown.
        ASSERT_TRUE(e->save());
        // Pixels are compared, not file bytes, since the save encodes the picture anew.
        EXPECT_EQ(*decode_image(test_support::read_bytes(path)), *decode_image(picture_file));
        auto again = open_library_picture(path, f.clipboard);
        ASSERT_TRUE(again);
        EXPECT_FALSE(again->notice) << "the new save is whole";
        // Left in place, these would push the next case's backups to numbered names, and its
        // checks would read this case's files.
        fs::remove(companions.project.string() + ".bak");
        fs::remove(companions.original.string() + ".bak");
    }
}

// Companions written before saves named their files still open with their marks.
TEST_F(OpenPicture, CompanionsOfOlderSavesNameNoFiles) {
    auto project = model::Project::from_json(test_support::read_text(companions.project));
    ASSERT_TRUE(project && project->saved) << "a save names its files";
    project->saved.reset();
    std::string older;
    ASSERT_TRUE(project->serialize_compact(older));
    EXPECT_EQ(older.find("saved"), std::string::npos) << "nothing written for no files";
    std::ofstream(companions.project, std::ios::trunc) << older;

    auto e = open_library_picture(path, f.clipboard);
    ASSERT_TRUE(e) << e.error().full();
    EXPECT_EQ(e->annotations, marks);
    // With no file names to compare, the original beside the project is still accepted as the
    // base, so nothing is set aside and no notice appears.
    EXPECT_FALSE(e->base_changed);
    EXPECT_FALSE(e->notice);
}

}  // namespace
}  // namespace kivo::editor
