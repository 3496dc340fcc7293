// The rules of the new-image size: presets, the ratio lock and the fields.

#include <gtest/gtest.h>

#include "editor/new_image.hpp"

namespace kivo::editor {
namespace {

TEST(NewImage, KeepingTheRatio) {
    NewImageSettings s;
    s.width = 1920;
    s.height = 1080;
    toggle_ratio(s);
    s.width = 1280;
    keep_ratio(s, true, false);
    EXPECT_EQ(s.height, 720u);

    // At the limits the proportions give way: 16 x 9 clamps to 16 x 16.
    choose_preset(s, kSizePresets[1]);
    s.width = 16;
    keep_ratio(s, true, false);
    EXPECT_EQ(s.height, 16u);
    // 1 x 1 never goes beyond 8000; the width's change wins.
    choose_preset(s, kSizePresets[2]);
    EXPECT_EQ(s.ratio, std::pair(1080u, 1080u));
    s.width = 8000;
    s.height = 20;
    keep_ratio(s, true, true);
    EXPECT_EQ(s.height, 8000u);

    // Turning the lock off and on keeps the sides of that click.
    toggle_ratio(s);
    EXPECT_FALSE(s.ratio);
    s.width = 300;
    s.height = 100;
    toggle_ratio(s);
    EXPECT_EQ(s.ratio, std::pair(300u, 100u));
    // Without the lock a preset leaves the ratio absent.
    toggle_ratio(s);
    choose_preset(s, kSizePresets[3]);
    EXPECT_FALSE(s.ratio);
    EXPECT_EQ(s.width, 800u);
}

TEST(NewImage, Fields) {
    // While typing only allowed sizes count; leaving clamps, empty keeps.
    const std::vector<std::pair<std::string_view, std::optional<std::uint32_t>>> typing = {
        {"5", std::nullopt}, {"9999", std::nullopt}, {"640", 640u}, {"", std::nullopt}, {"16", 16u}, {"8000", 8000u}};
    for (const auto& [text, want] : typing) EXPECT_EQ(typed_side(text), want) << text;
    EXPECT_EQ(left_side("5", 1280), 16u);
    EXPECT_EQ(left_side("9999", 1280), 8000u);
    EXPECT_EQ(left_side("", 1280), 1280u);
    EXPECT_EQ(left_side("+700", 1280), 700u);
    EXPECT_EQ(left_side("99999999999", 1280), 1280u);
    EXPECT_EQ(digits_only("1-2a3"), "123");
}

TEST(NewImage, ClipboardSizes) {
    NewImageSettings s;
    size_from_clipboard(s, 2560, 1440);
    EXPECT_EQ(s.width, 2560u);
    EXPECT_EQ(s.height, 1440u);
    size_from_clipboard(s, 12000, 9);
    EXPECT_EQ(s.width, 8000u);
    EXPECT_EQ(s.height, 16u);
    toggle_ratio(s);
    size_from_clipboard(s, 800, 600);
    EXPECT_EQ(s.ratio, std::pair(800u, 600u));
}

}  // namespace
}  // namespace kivo::editor
