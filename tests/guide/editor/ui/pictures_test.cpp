// What a person sees: the markers and the side panel rasterised. Set
// KIVO_SNAPSHOT_DIR to keep the pictures as PNG files.

#include <gtest/gtest.h>

#include "core/image.hpp"
#include "guide/editor/ui/marker_drawing.hpp"
#include "guide/editor/ui/panel_harness.hpp"
#include "guide/editor/ui/side_panel.hpp"
#include "guide/guide_fixtures.hpp"
#include "test_support/snapshots.hpp"
#include "test_support/temp_dir.hpp"
#include "theme/gui_picture.hpp"

namespace kivo::guide::editor {
namespace {

using test::PanelHarness;

using test_support::keep_snapshot;

RgbaImage rasterise(PanelHarness& h, ImDrawData* data, std::uint32_t width, std::uint32_t height) {
    return kivo::test::gui_picture(h.headless().gui(), data, width, height);
}

std::array<std::uint8_t, 3> rgb_at(const RgbaImage& image, int x, int y) {
    const std::uint8_t* p = image.at(std::uint32_t(x), std::uint32_t(y));
    return {p[0], p[1], p[2]};
}

// Six markers, one per kind, each on a grey picture of its own.
TEST(MarkerPictures, EachKindAsAPersonSeesIt) {
    const ImVec2 cell(120, 120);
    auto ui = [&](shell::Gui& gui) {
        ImDrawList* list = ImGui::GetWindowDrawList();
        for (std::size_t k = 0; k < 6; ++k) {
            const ImVec2 min(10 + float(k % 2) * 130, 10 + float(k / 2) * 130);
            const ImVec2 max(min.x + cell.x, min.y + cell.y);
            list->AddRectFilled(min, max, IM_COL32(150, 150, 150, 255));
            const Style style{.marker = MarkerKind(k), .size = MarkerSize::Large};
            draw_marker(list, gui, min, max, ImVec2(min.x + 60, min.y + 60), style, 12);
        }
    };
    PanelHarness h(ui);
    h.frame();
    const RgbaImage image = rasterise(h, h.frame(), 280, 410);
    keep_snapshot(image, "guide-markers");
    // The spotlight (fifth) sits at (70, 330) on the picture (10..130, 270..390).
    EXPECT_EQ(rgb_at(image, 70, 340), (std::array<std::uint8_t, 3>{150, 150, 150}));  // inside the circle
    const auto shaded = rgb_at(image, 13, 273);                                         // a far corner
    EXPECT_NEAR(shaded[0], 150 * (255 - 140) / 255, 2);
    EXPECT_EQ(rgb_at(image, 135, 273), (std::array<std::uint8_t, 3>{21, 24, 30}));    // beside the picture
    // The hand's fingertip: its topmost coral pixels, on the point (200, 200).
    int top = -1, left = 0, right = 0;
    for (int y = 141; y < 260 && top < 0; ++y)
        for (int x = 141; x < 260; ++x)
            if (rgb_at(image, x, y) == std::array<std::uint8_t, 3>{255, 94, 98}) {
                if (top < 0) left = x;
                top = y;
                right = x;
            }
    EXPECT_NEAR(top, 200, 1.5);
    EXPECT_NEAR((left + right) / 2.0, 200, 1.5);
    // The large ring's colour ring, 24.9 points out from the first marker's centre (70, 70).
    EXPECT_EQ(rgb_at(image, 70 + 25, 70), (std::array<std::uint8_t, 3>{255, 94, 98}));
}

TEST(PanelPictures, TheSidePanelShowsTheStep) {
    test_support::TempDir dir;
    GuideEditor editor(Waker(), dir / "guide.html", guide::test::three_step_guide());
    editor.selected = 1;
    PanelHarness h([&](shell::Gui& gui) { guide_editor_panel(gui, editor); });
    h.frame();
    const RgbaImage image = rasterise(h, h.frame(), std::uint32_t(PanelHarness::kWidth), 1100);
    keep_snapshot(image, "guide-side-panel");
    // The selected kind's button carries the gradient, the others the card fill.
    const ImVec2 ring = h.find_across(h.id_of("##marker-Ring"), h.find_down_left(h.id_of("##marker-Ring")));
    const ImVec2 dot = h.find_across(h.id_of("##marker-Dot"), ring);
    const auto selected = rgb_at(image, int(ring.x) - 18, int(ring.y));
    const auto other = rgb_at(image, int(dot.x) - 18, int(dot.y));
    EXPECT_GT(selected[0], 150) << int(selected[0]);
    EXPECT_EQ(other, (std::array<std::uint8_t, 3>{28, 32, 40})) << int(other[0]);
}

}  // namespace
}  // namespace kivo::guide::editor
