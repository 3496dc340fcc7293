// The labels the canvas draws on step numbers and stamps are the size and
// place the saved picture gives them: the painter's draw list, rasterised,
// against the compositor's picture of the same mark at zoom 1.

#include <gtest/gtest.h>

#include "editor/editor_fixtures.hpp"
#include "editor/render/render_picture.hpp"
#include "editor/ui/canvas_controls.hpp"
#include "editor/ui/painter.hpp"
#include "shell/headless.hpp"
#include "theme/draw_raster.hpp"
#include "theme/fonts_setup.hpp"

namespace kivo::editor {
namespace {

using namespace testing;

constexpr std::uint32_t kSide = 200;
// A dark red mark: its label is drawn in white, which no pixel of the disc comes near.
constexpr Rgba kMarkColour = {150, 20, 30, 255};

// The label's ink, white over the red disc, measured to a fraction of a pixel:
// across, the sum over columns of the column's strongest coverage (down, the
// same over rows), and the ink's centre of mass.
struct Ink {
    double width = 0, height = 0, x = 0, y = 0;
};

Ink measure_ink(const RgbaImage& image) {
    const auto coverage = [&](std::uint32_t x, std::uint32_t y) {
        return std::clamp((image.at(x, y)[1] - 20.0) / (255.0 - 20.0), 0.0, 1.0);
    };
    Ink ink;
    std::vector<double> columns(image.width, 0.0);
    double mass = 0;
    for (std::uint32_t y = 0; y < image.height; ++y) {
        double row = 0;
        for (std::uint32_t x = 0; x < image.width; ++x) {
            const double c = coverage(x, y);
            row = std::max(row, c);
            columns[x] = std::max(columns[x], c);
            mass += c, ink.x += c * (x + 0.5), ink.y += c * (y + 0.5);
        }
        ink.height += row;
    }
    for (double c : columns) ink.width += c;
    if (mass > 0) ink.x /= mass, ink.y /= mass;
    return ink;
}

class CanvasLabels : public ::testing::Test {
protected:
    CanvasLabels() { theme::register_fonts(h.gui().fonts()); }

    // The mark as the canvas paints it at zoom 1 with the picture's origin at the window's.
    RgbaImage canvas(const Annotation& a) {
        LayerTextures layers;
        const auto paint = [&](shell::Gui& gui) {
            ImGui::SetNextWindowPos({0, 0});
            ImGui::SetNextWindowSize({float(kSide), float(kSide)});
            ImGui::Begin("canvas", nullptr, ImGuiWindowFlags_NoDecoration | ImGuiWindowFlags_NoBackground);
            Painter p{ImGui::GetWindowDrawList(), &gui.fonts()};
            paint_annotation(p, a, Mapping{{0, 0}, 1.0f}, false, layers);
            ImGui::End();
        };
        // A font size drawn for the first time stands in with the default font for one frame.
        ImDrawData* data = h.frame(paint);
        if (h.gui().fonts().pending()) data = h.frame(paint);
        EXPECT_FALSE(h.gui().fonts().pending());
        test::DrawRaster raster(kSide, kSide, {0, 0, 0});
        raster.add_font_atlas(h.gui().fonts().atlas());
        raster.draw(data);
        return raster.canvas();
    }

    shell::HeadlessGui h{ImVec2(float(kSide), float(kSide))};
};

TEST_F(CanvasLabels, StepNumbersAndStampLabelsMatchTheSavedPicture) {
    const std::vector<std::pair<std::string, Annotation>> cases = {
        {"step 7", mark(Kind::Step{{100, 100}, 7, 40}, kMarkColour)},
        {"step 42", mark(Kind::Step{{100, 100}, 42, 60}, kMarkColour)},
        {"step 9 small", mark(Kind::Step{{100, 100}, 9, 25}, kMarkColour)},
        {"stamp !", mark(Kind::Stamp{{100, 100}, 120, model::StampShape::Warning}, kMarkColour)},
        {"stamp ?", mark(Kind::Stamp{{100, 100}, 120, model::StampShape::Question}, kMarkColour)},
        {"stamp i", mark(Kind::Stamp{{100, 100}, 120, model::StampShape::Info}, kMarkColour)},
    };
    const RgbaImage black = RgbaImage::filled(kSide, kSide, 0xFF000000u);
    for (const auto& [name, a] : cases) {
        SCOPED_TRACE(name);
        const Ink saved = measure_ink(render::render_picture(black, std::span(&a, 1), plain_effects()));
        const Ink shown = measure_ink(canvas(a));
        ASSERT_GT(saved.height, 10);
        EXPECT_NEAR(shown.width, saved.width, 1);
        EXPECT_NEAR(shown.height, saved.height, 1);
        // The canvas sets each glyph on the whole pixels of the size its font was built at.
        EXPECT_NEAR(shown.x, saved.x, 1.5) << "centred alike across";
        EXPECT_NEAR(shown.y, saved.y, 1.5) << "centred alike down";
    }
}

}  // namespace
}  // namespace kivo::editor
