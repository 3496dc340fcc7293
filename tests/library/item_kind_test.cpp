/*
 * Checks that a file's kind follows from its last extension in any letter case, and that other
 * names give no kind.
 */
#include "library/item_kind.hpp"

#include <gtest/gtest.h>

namespace kivo::library {
namespace {

TEST(ItemKind, ByExtensionIgnoringCase) {
    struct Case {
        const char* name;
        std::optional<ItemKind> kind;
    };
    // A name that is nothing but ".png" counts as a hidden file without an extension, and
    // "a.png.part" ends in ".part", so neither is an image.
    const std::vector<Case> cases = {
        {"a.png", ItemKind::Image},  {"a.JPG", ItemKind::Image}, {"a.jpeg", ItemKind::Image},
        {"a.gif", ItemKind::Image},  {"a.bmp", ItemKind::Image}, {"a.WebP", ItemKind::Image},
        {"a.mp4", ItemKind::Video},  {"a.MOV", ItemKind::Video}, {"guide.html", ItemKind::Guide},
        {"a.htm", std::nullopt},     {"a.txt", std::nullopt},    {"png", std::nullopt},
        {".png", std::nullopt},      {"a.", std::nullopt},       {"a.png.part", std::nullopt},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(item_kind_from_path(c.name), c.kind);
    }
}

}  // namespace
}  // namespace kivo::library
