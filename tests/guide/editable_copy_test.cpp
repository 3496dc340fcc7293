/*
 * Checks that a guide written beside its page, as a folder of pictures with a guide.json, reads
 * back the same, that a rewrite tidies the folder without touching foreign files, and that a
 * failed write leaves the earlier guide in place. The folder tests write a guide with
 * write_editable_copy, then alter the folder, the JSON or the parsed GuideFile and go through it
 * again. Reading has two stages: GuideFile::from_json parses the text, then into_doc asks a loader
 * for pictures by name, which load_folder_shot answers from the folder through a ShotCache.
 */
#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>

#include <fstream>

#include "guide/editable_copy.hpp"
#include "guide_fixtures.hpp"
#include "test_support/files.hpp"
#include "test_support/temp_dir.hpp"

namespace kivo::guide {
namespace {

namespace fs = std::filesystem;
using test_support::read_bytes;
using test_support::read_text;
using test_support::TempDir;

void write_text(const fs::path& p, std::string_view text) { std::ofstream(p, std::ios::binary) << text; }

// Sets access and modification time back by `by`, so that a partial file looks abandoned without
// the test waiting. A link would be aged itself, not the file it points to.
void age(const fs::path& p, std::chrono::seconds by) {
    const timespec old{::time(nullptr) - by.count(), 0};
    const timespec times[2]{old, old};
    ::utimensat(AT_FDCWD, p.c_str(), times, AT_SYMLINK_NOFOLLOW);
}

// The extension is compared with its case and folders are skipped, so neither "KEEP.PNG" nor a
// directory called "sub.png" counts. The set makes the result independent of the directory's
// order.
std::set<std::string> pictures_in(const fs::path& folder) {
    std::set<std::string> names;
    for (const auto& e : fs::directory_iterator(folder))
        if (e.is_regular_file() && e.path().extension() == ".png") names.insert(e.path().filename().string());
    return names;
}

// The cache lives for one call, so two equal shot pointers in the result show sharing within a
// single read, never a leftover from an earlier one.
Result<GuideDoc> read_copy(const fs::path& page) {
    const fs::path folder = editable_copy_dir(page);
    auto file = GuideFile::from_json(read_text(folder / "guide.json"));
    if (!file) return fail(file.error());
    ShotCache cache;
    return file->into_doc([&](const std::string& name) { return load_folder_shot(cache, folder, name); });
}

TEST(EditableCopy, WritesEachPictureOnceAndReadsBack) {
    TempDir dir;
    const fs::path page = dir / "Kivo 2025-03-01 at 09.15.02.html";
    const GuideDoc doc = test::three_step_guide();
    ASSERT_TRUE(write_editable_copy(page, doc));

    const fs::path folder = dir / ".kivo" / "Kivo 2025-03-01 at 09.15.02.html.guide";
    EXPECT_EQ(editable_copy_dir(page), folder);
    // File names come from the picture's hash, so equal pictures fall on one file: three steps and
    // one edit's original need only two files here.
    const std::string shared = shot_file_name(doc.steps[0].shot->hash);
    const std::string third = shot_file_name(doc.steps[2].shot->hash);
    EXPECT_EQ(pictures_in(folder), (std::set<std::string>{shared, third}));
    EXPECT_EQ(read_bytes(folder / shared), doc.steps[0].shot->png);

    const std::string json = read_text(folder / "guide.json");
    // The text ends at the closing brace, with no newline after it.
    EXPECT_EQ(json.back(), '}');
    EXPECT_NE(json.find("\"marker_hidden\": true"), std::string::npos);

    auto back = read_copy(page);
    ASSERT_TRUE(back) << back.error().full();
    ASSERT_EQ(back->steps.size(), 3u);
    EXPECT_EQ(back->title, doc.title);
    EXPECT_EQ(back->style, doc.style);
    for (std::size_t i = 0; i < 3; ++i) {
        EXPECT_EQ(back->steps[i].shot->hash, doc.steps[i].shot->hash);
        EXPECT_EQ(back->steps[i].title, doc.steps[i].title);
        EXPECT_EQ(back->steps[i].action, doc.steps[i].action);
        EXPECT_EQ(back->steps[i].marker, doc.steps[i].marker);
        EXPECT_EQ(back->steps[i].marker_hidden, doc.steps[i].marker_hidden);
    }
    ASSERT_TRUE(back->steps[2].edit);
    // An edit's original is loaded by name like a step's own picture, so it must come back with
    // the first step's hash.
    EXPECT_EQ(back->steps[2].edit->original->hash, doc.steps[0].shot->hash);
    EXPECT_EQ(back->steps[2].edit->project, doc.steps[2].edit->project);
    // The shared picture was read once for all three uses.
    EXPECT_EQ(back->steps[0].shot, back->steps[2].edit->original);

    // Written again unchanged, the text is the same byte for byte.
    ASSERT_TRUE(write_editable_copy(page, *back));
    // The second write starts from the guide that was read back, so a field lost in reading would
    // show here as a difference.
    EXPECT_EQ(read_text(folder / "guide.json"), json);
}

TEST(EditableCopy, KeepsOnlyWhatTheGuideUses) {
    TempDir dir;
    const fs::path page = dir / "g.html";
    GuideDoc doc = test::three_step_guide();
    ASSERT_TRUE(write_editable_copy(page, doc));
    const fs::path folder = editable_copy_dir(page);
    // Neither a foreign file, a picture extension in capitals nor a directory with a picture's
    // name is the writer's to delete.
    write_text(folder / "notes.txt", "mine");
    write_text(folder / "KEEP.PNG", "x");
    fs::create_directory(folder / "sub.png");
    write_text(folder / ".old.png.part", "left over");
    // Age decides what happens to a partial file: at 601 seconds it is removed as left over, while
    // the fresh ".young.png.part" below stays, since another writer may still be filling it.
    age(folder / ".old.png.part", std::chrono::seconds(601));
    write_text(folder / ".guide.json.part", "stale");
    age(folder / ".guide.json.part", std::chrono::seconds(3600));
    write_text(folder / ".young.png.part", "being written");

    // Once the third step's picture is replaced too, its old file has no user left and the next
    // write must remove it.
    doc.steps[2].edit = nullptr;
    doc.steps[2].shot = test::solid_shot(0xff0000ffu);  // now every step shows one picture
    // A shortened picture file is written again; only a complete one counts.
    const std::string shared = shot_file_name(doc.steps[0].shot->hash);
    fs::resize_file(folder / shared, 10);
    ASSERT_TRUE(write_editable_copy(page, doc));

    EXPECT_EQ(pictures_in(folder), (std::set<std::string>{shared}));
    EXPECT_EQ(read_bytes(folder / shared), doc.steps[0].shot->png);
    // The entry itself is looked at, so even a link pointing nowhere would count as present.
    for (const char* kept : {"notes.txt", "KEEP.PNG", "sub.png", ".young.png.part"})
        EXPECT_TRUE(fs::exists(fs::symlink_status(folder / kept))) << kept;
    for (const char* gone : {".old.png.part", ".guide.json.part"})
        EXPECT_FALSE(fs::exists(fs::symlink_status(folder / gone))) << gone;
}

TEST(EditableCopy, FailedPictureWriteKeepsTheOldGuide) {
    TempDir dir;
    const fs::path page = dir / "g.html";
    GuideDoc doc = test::three_step_guide();
    ASSERT_TRUE(write_editable_copy(page, doc));
    const fs::path folder = editable_copy_dir(page);
    const std::string before = read_text(folder / "guide.json");

    // A colour not used so far gives a new hash, which forces the writer to create a file instead
    // of keeping one that is already complete.
    const ShotRef fresh = test::solid_shot(0xffabcdefu);
    doc.steps[0].shot = fresh;
    doc.title = "Changed";
    // Its partial file cannot be opened for writing.
    fs::create_directory(folder / ("." + shot_file_name(fresh->hash) + ".part"));
    auto written = write_editable_copy(page, doc);
    ASSERT_FALSE(written);
    EXPECT_NE(written.error().full().find(shot_file_name(fresh->hash) + ".part"), std::string::npos)
        << written.error().full();
    // The new title must not appear either. Pictures have to be on disk before guide.json is
    // replaced, or it would name a file that does not exist.
    EXPECT_EQ(read_text(folder / "guide.json"), before);
}

TEST(EditableCopy, WriteReplacesThroughItsPartFileAndKeepsTheMode) {
    TempDir dir;
    const fs::path target = dir / "page.html";
    write_text(target, "old");
    // This is mode 0640. Under the common umask of 022 a new file would get 0644, so finding 0640
    // afterwards shows that the mode was carried over from the old file.
    fs::permissions(target, fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read);
    ASSERT_TRUE(write_file_atomically(target, std::string_view("new")));
    EXPECT_EQ(read_text(target), "new");
    EXPECT_EQ(fs::status(target).permissions() & fs::perms::all,
              fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read);
    EXPECT_FALSE(fs::exists(dir / ".page.html.part"));

    // A link planted at the partial name is not followed.
    write_text(dir / "victim", "safe");
    fs::create_symlink(dir / "victim", dir / ".page.html.part");
    // The write has to fail as a whole: neither the link's target nor the page may change.
    EXPECT_FALSE(write_file_atomically(target, std::string_view("evil")));
    EXPECT_EQ(read_text(dir / "victim"), "safe");
    EXPECT_EQ(read_text(target), "new");
}

TEST(EditableCopy, UnsafeOrMissingNamesAreRefused) {
    TempDir dir;
    const fs::path page = dir / "g.html";
    ASSERT_TRUE(write_editable_copy(page, test::three_step_guide()));
    const fs::path folder = editable_copy_dir(page);
    auto original = GuideFile::from_json(read_text(folder / "guide.json"));
    ASSERT_TRUE(original);

    // A null `shot` or `original` leaves that name as it was written, so each row spoils one name
    // only.
    struct Case {
        const char* shot;
        const char* original;  // of step 3's edit
        const char* error;     // empty: read, and step 3 loses its edit when `lost_edit`
        bool lost_edit;
    };
    // The last row is a plain name with no file behind it. For an edit's original that is
    // tolerated and only the edit is dropped, whereas a name with a path in the same field fails
    // the whole read.
    const Case cases[] = {
        {"../x.png", nullptr, "screenshot ../x.png is missing: not a plain file name", false},
        {"/etc/passwd", nullptr, "screenshot /etc/passwd is missing: not a plain file name", false},
        {"a\\b.png", nullptr, "screenshot a\\b.png is missing: not a plain file name", false},
        {".hidden.png", nullptr, "screenshot .hidden.png is missing: not a plain file name", false},
        {"", nullptr, "screenshot  is missing: not a plain file name", false},
        {nullptr, "sub/x.png", "screenshot sub/x.png is missing: not a plain file name", false},
        {nullptr, "0000000000000000.png", "", true},
    };
    for (const Case& c : cases) {
        // Each row works on its own copy, so a name spoiled by one row does not reach the next.
        GuideFile file = *original;
        if (c.shot) file.steps[0].shot = c.shot;
        if (c.original) file.steps[2].edit->original = c.original;
        // With a new cache per row, no picture loaded for an earlier row can stand in for one from
        // the folder.
        ShotCache cache;
        auto doc = file.into_doc([&](const std::string& name) { return load_folder_shot(cache, folder, name); });
        if (*c.error) {
            ASSERT_FALSE(doc) << c.error;
            EXPECT_EQ(doc.error().full(), c.error);
        } else {
            ASSERT_TRUE(doc) << doc.error().full();
            EXPECT_EQ(doc->steps[2].edit == nullptr, c.lost_edit);
        }
    }

    GuideFile missing = *original;
    // A step cannot do without its own picture, so here a plain name with no file is an error,
    // unlike for an edit's original.
    missing.steps[1].shot = "00000000000000aa.png";
    ShotCache cache;
    auto doc = missing.into_doc([&](const std::string& name) { return load_folder_shot(cache, folder, name); });
    ASSERT_FALSE(doc);
    EXPECT_EQ(doc.error().text(), "screenshot 00000000000000aa.png is missing");

    GuideFile empty = *original;
    // A guide without steps parses but is refused when it is turned into a document.
    empty.steps.clear();
    auto none = empty.into_doc([&](const std::string& name) { return load_folder_shot(cache, folder, name); });
    ASSERT_FALSE(none);
    EXPECT_EQ(none.error().full(), "this guide has no steps");
}

// With "style" absent or null, the duration comes from the top-level "seconds" and is held to a
// range: 0.5 becomes 1 and 45 becomes 30. With no "seconds" either, it is 4.
TEST(EditableCopy, LegacySecondsAreClampedOnReading) {
    const ShotRef shot = test::solid_shot(0xff000000u);
    // Answers any name with the same picture, so "a.png" needs no file on disk.
    auto loader = [&](const std::string&) -> Result<ShotRef> { return shot; };
    struct Case {
        const char* json;
        float seconds;
    };
    const Case cases[] = {
        {R"({"version":2,"title":"t","seconds":0.5,"steps":[{"shot":"a.png","action":{"kind":"key","combo":"A"},"title":"x"}]})", 1.0f},
        {R"({"version":2,"title":"t","seconds":45,"style":null,"steps":[{"shot":"a.png","action":{"kind":"key","combo":"A"},"title":"x"}]})", 30.0f},
        {R"({"version":2,"title":"t","style":null,"steps":[{"shot":"a.png","action":{"kind":"key","combo":"A"},"title":"x"}]})", 4.0f},
    };
    for (const Case& c : cases) {
        auto file = GuideFile::from_json(c.json);
        ASSERT_TRUE(file) << c.json << ": " << file.error().full();
        auto doc = file->into_doc(loader);
        ASSERT_TRUE(doc);
        EXPECT_EQ(doc->style.seconds, c.seconds) << c.json;
        // The JSON has no "note" at all, which reads as an empty one.
        EXPECT_EQ(doc->steps[0].note, "");
    }
}

// A name that is nothing but the extension does not count, nor does one ending in a slash, whose
// file name part is empty.
TEST(IsGuideFile, ByExtensionInAnyCase) {
    struct Case {
        const char* path;
        bool expected;
    };
    const Case cases[] = {
        {"a.kivoguide", true},      {"/x/My Guide.KivoGuide", true}, {".kivoguide", false},
        {"a.kivoguide.txt", false}, {"kivoguide", false},            {"..", false},
        {"a.kivoguide/", false},
    };
    for (const Case& c : cases) EXPECT_EQ(is_guide_file(c.path), c.expected) << c.path;
}

}  // namespace
}  // namespace kivo::guide

namespace kivo::guide {
namespace {

TEST(EditableCopy, TheLibraryReadsAPageThroughItsCopy) {
    test_support::TempDir dir;
    const fs::path page = dir / "g.html";
    const GuideDoc doc = test::three_step_guide();
    ASSERT_TRUE(write_editable_copy(page, doc));
    auto read = read_editable_copy(page);
    ASSERT_TRUE(read) << read.error().full();
    EXPECT_EQ(read->steps.size(), 3u);
    auto first = first_picture_file(page);
    ASSERT_TRUE(first);
    EXPECT_EQ(*first, editable_copy_dir(page) / shot_file_name(doc.steps[0].shot->hash));

    const fs::path json = editable_copy_dir(page) / "guide.json";
    std::string text = test_support::read_text(json);
    const std::string name = shot_file_name(doc.steps[0].shot->hash);
    // The literal puts two backslashes into the JSON, which the parser turns into one, hence the
    // single backslash in the expected message.
    text.replace(text.find(name), name.size(), "..\\\\x.png");
    write_text(json, text);
    EXPECT_EQ(first_picture_file(page).error().full(), "screenshot ..\\x.png is missing: not a plain file name");

    // The pictures are still in the folder, but without guide.json the copy as a whole counts as
    // missing.
    fs::remove(json);
    EXPECT_EQ(read_editable_copy(page).error().text(), "this guide's editable copy is missing");
    EXPECT_EQ(first_picture_file(page).error().text(), "this guide's editable copy is missing");
    write_text(json, R"({"version":2,"title":"t","steps":[]})");
    // The wording differs from the "this guide has no steps" of into_doc, and the tests hold both
    // texts fixed.
    EXPECT_EQ(first_picture_file(page).error().full(), "the guide has no steps");
    write_text(json, "{");
    EXPECT_EQ(read_editable_copy(page).error().text(), "reading the guide");
}

}  // namespace
}  // namespace kivo::guide
