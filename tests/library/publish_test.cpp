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


TEST(PublishPartFile, TakesTheFinalNameOrTheNextFreeOne) {
    struct Case {
        const char* name;
        std::vector<std::string> present;  // files already there, with content
        bool reserved;                      // an empty reservation at the final name
        std::string final_name;
        std::string published;
    };
    const Case cases[] = {
        {"a free name", {}, false, "Kivo a.mp4", "Kivo a.mp4"},
        {"the caller's empty reservation goes", {}, true, "Kivo a.mp4", "Kivo a.mp4"},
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
        if (c.reserved) write(final_path, "");
        const fs::path part = part_path(final_path);
        write(part, "finished");
        auto published = publish_part_file(part, final_path);
        ASSERT_TRUE(published) << c.name << ": " << published.error().full();
        EXPECT_EQ(*published, dir / c.published) << c.name;
        EXPECT_EQ(test_support::read_text(*published), "finished") << c.name;
        EXPECT_FALSE(fs::exists(part)) << c.name;
        for (const std::string& name : c.present) EXPECT_EQ(test_support::read_text(dir / name), "someone else's") << c.name;
    }
}

TEST(PublishPartFile, AMissingPartFileIsAnError) {
    test_support::TempDir dir;
    auto published = publish_part_file(dir / ".x.mp4.part", dir / "x.mp4");
    ASSERT_FALSE(published);
    EXPECT_TRUE(published.error().full().starts_with("moving the finished file to ")) << published.error().full();
}

}  // namespace
}  // namespace kivo::library
