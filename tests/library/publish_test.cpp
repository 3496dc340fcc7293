/*
 * Checks the two ways a finished file gets its final name. publish_part_file moves a part file to
 * the wanted name or, if that is taken, to the next free number, and leaves other files alone.
 * write_through_part instead replaces what stands under the name. Both work through the hidden
 * part file beside the final one, which must be gone afterwards.
 */
#include "library/publish.hpp"

#include <fstream>

#include <gtest/gtest.h>

#include "library/naming.hpp"
#include "test_support/files.hpp"
#include "test_support/temp_dir.hpp"

namespace kivo::library {
namespace {

namespace fs = std::filesystem;

void write(const fs::path& path, const std::string& text) { std::ofstream(path) << text; }


// A name counts as taken when a file stands there, even an empty one, or when its part file
// exists. Counting goes on from a number already in the name: with "Kivo a (2).gif" present the
// result is "Kivo a (3).gif", not a second number appended.
TEST(PublishPartFile, TakesTheFinalNameOrTheNextFreeOne) {
    struct Case {
        const char* name;
        std::vector<std::string> present;  // files already there, with content
        bool empty_there;                   // an empty file at the final name
        std::string final_name;
        std::string published;
    };
    const Case cases[] = {
        {"a free name", {}, false, "Kivo a.mp4", "Kivo a.mp4"},
        {"an empty file there is somebody's too", {}, true, "Kivo a.mp4", "Kivo a (2).mp4"},
        {"a file that appeared meanwhile stays", {"Kivo a.mp4"}, false, "Kivo a.mp4", "Kivo a (2).mp4"},
        {"numbers count on", {"Kivo a.mp4", "Kivo a (2).mp4"}, false, "Kivo a.mp4", "Kivo a (3).mp4"},
        {"a numbered name counts from its number", {"Kivo a (2).gif"}, false, "Kivo a (2).gif", "Kivo a (3).gif"},
        {"a name whose part file is being written is skipped", {"Kivo a.mp4", ".Kivo a (2).mp4.part"}, false,
         "Kivo a.mp4", "Kivo a (3).mp4"},
    };
    for (const Case& c : cases) {
        test_support::TempDir dir;
        for (const std::string& name : c.present) write(dir / name, "someone else's");
        const fs::path final_path = dir / c.final_name;
        if (c.empty_there) write(final_path, "");
        const fs::path part = part_path(final_path);
        write(part, "finished");
        auto published = publish_part_file(part, final_path);
        ASSERT_TRUE(published) << c.name << ": " << published.error().full();
        // The returned path is the one really used, so callers must go on with it and not with the
        // name they asked for.
        EXPECT_EQ(*published, dir / c.published) << c.name;
        EXPECT_EQ(test_support::read_text(*published), "finished") << c.name;
        EXPECT_FALSE(fs::exists(part)) << c.name;
        // Nobody else's file may be overwritten, and that includes the foreign part file in the
        // last case.
        for (const std::string& name : c.present) EXPECT_EQ(test_support::read_text(dir / name), "someone else's") << c.name;
        if (c.empty_there) {
            EXPECT_EQ(fs::file_size(final_path), 0u) << c.name;
        }
    }
}

// A capture's own save writes the part file it reserved and moves it over the
// name: before that, nothing at all stands under the name.
TEST(WriteThroughPart, WritesTheReservationAndThenReplaces) {
    test_support::TempDir dir;
    const fs::path path = unique_capture_path(dir.path(), "png");
    // The path comes back already reserved although no file is there yet.
    ASSERT_TRUE(holds_reservation(path));
    ASSERT_FALSE(fs::exists(path));
    const std::string first = "first", second = "second save";
    ASSERT_TRUE(write_through_part(path, std::as_bytes(std::span(first.data(), first.size()))));
    EXPECT_FALSE(holds_reservation(path));
    EXPECT_EQ(test_support::read_text(path), first);
    EXPECT_FALSE(fs::exists(part_path(path)));
    // The reservation ended with the first save, so this one starts without it and still
    // overwrites the same name instead of moving on to a number.
    ASSERT_TRUE(write_through_part(path, std::as_bytes(std::span(second.data(), second.size()))));
    EXPECT_EQ(test_support::read_text(path), second);
    EXPECT_FALSE(fs::exists(part_path(path)));
}

// The folder is empty and the name free, so the failure can only come from the part file that is
// not there.
TEST(PublishPartFile, AMissingPartFileIsAnError) {
    test_support::TempDir dir;
    auto published = publish_part_file(dir / ".x.mp4.part", dir / "x.mp4");
    ASSERT_FALSE(published);
    EXPECT_TRUE(published.error().full().starts_with("moving the finished file to ")) << published.error().full();
}

}  // namespace
}  // namespace kivo::library
