// The picture editor's canvas in the real program: marks drawn with the
// pointer and the keyboard are what gets saved, undo takes them back, a crop
// drag cuts the picture, and the canvas shows what the saved picture holds.

#include <gtest/gtest.h>

#include <cmath>
#include <thread>

#include "editor/render/render_picture.hpp"
#include "editor_fixture.hpp"
#include "test_support/files.hpp"
#include "test_support/process.hpp"

namespace kivo::e2e {
namespace {

namespace fs = std::filesystem;
using editor::model::Kind;
using EditorCanvasE2e = EditorE2eTest;

TEST_F(EditorCanvasE2e, DrawTypeUndoAndCropAreWhatIsSaved) {
    const PictureView view = open_fixture();
    ASSERT_GT(view.zoom, 0.2);
    const double slack = 1.0 / view.zoom + 0.5;

    // An arrow dragged with the Arrow tool.
    choose_tool("v");  // a new editor starts with the Arrow
    choose_tool("a");
    const int from_x = view.screen_x(60), from_y = view.screen_y(50);
    const int to_x = view.screen_x(300), to_y = view.screen_y(200);
    drag(x11(), from_x, from_y, to_x, to_y);
    save_screenshot("arrow-dragged");
    save();
    ASSERT_TRUE(saved_marks(1)) << kivo_stderr();
    save_screenshot("arrow-drawn");
    const auto with_arrow = *project();
    const auto* arrow = with_arrow.annotations[0].kind.get<Kind::Arrow>();
    ASSERT_NE(arrow, nullptr);
    EXPECT_NEAR(arrow->a.x, view.picture_x(from_x), slack);
    EXPECT_NEAR(arrow->a.y, view.picture_y(from_y), slack);
    EXPECT_NEAR(arrow->b.x, view.picture_x(to_x), slack);
    EXPECT_NEAR(arrow->b.y, view.picture_y(to_y), slack);

    // A text typed where the Text tool clicked.
    choose_tool("t");
    const ScreenBox text_area{view.screen_x(70), view.screen_y(230), int(100 * view.zoom), int(40 * view.zoom)};
    ASSERT_TRUE(act_and_see_change(x11(), text_area, [&] { click_at(x11(), view.screen_x(80), view.screen_y(240)); }));
    ASSERT_TRUE(act_and_see_change(x11(), text_area, [&] { x11().type("Hello"); }));
    save_screenshot("text-typed");
    x11().key("Escape", {}, kHold);
    save_screenshot("text-finished");
    save();
    ASSERT_TRUE(saved_marks(2)) << kivo_stderr();
    const auto with_text = *project();
    const auto* text = with_text.annotations[1].kind.get<Kind::Text>();
    ASSERT_NE(text, nullptr);
    EXPECT_EQ(text->text, "Hello");

    // Undo takes the text away again.
    EXPECT_TRUE(act_and_see_change(x11(), text_area, [&] { x11().tap("z", {"Control_L"}); }));
    save_screenshot("text-undone");
    save();
    ASSERT_TRUE(saved_marks(1)) << project().value_or(editor::model::Project{}).annotations.size() << " marks";
    EXPECT_EQ(project()->annotations[0], with_arrow.annotations[0]);

    // The canvas shows what the saved picture holds, at the displayed size.
    choose_tool("v");
    x11().key("Escape", {}, kHold);
    x11().move_pointer(5, 300);  // no hover highlight on the picture
    std::this_thread::sleep_for(kHold);
    const auto original = decode_png(test_support::read_bytes(
        save_dir() / ".kivo" / (imported()->filename().string() + ".orig.png")));
    ASSERT_TRUE(original);
    const auto marks = *project();
    const RgbaImage rendered = editor::render::render_picture(*original, marks.annotations, marks.effects);
    const auto shown_width = std::uint32_t(std::lround(kWidth * view.zoom));
    const auto shown_height = std::uint32_t(std::lround(kHeight * view.zoom));
    const RgbaImage want = resample_nearest(rendered, shown_width, shown_height);
    RgbaImage shown;
    // Edges differ by the resampling and the picture handles sit on the border.
    // The save's notice floats over the canvas until it has faded.
    const auto shows_the_render = [&] {
        shown = x11().grab(int(std::lround(view.left)), int(std::lround(view.top)), int(shown_width), int(shown_height));
        return differing_share(shown, want, 48) < 0.03;
    };
    test_support::wait_until(shows_the_render);
    save_png(shown, artifacts_dir() / "canvas-region.png");
    EXPECT_LT(differing_share(shown, want, 48), 0.03);

    // A crop drag cuts the picture to the dragged rectangle.
    choose_tool("c");
    drag(x11(), view.screen_x(20), view.screen_y(20), view.screen_x(220), view.screen_y(170));
    save();
    ASSERT_TRUE(test_support::wait_until(
        [&] {
            const auto picture = saved_picture();
            return picture && picture->width != kWidth;
        },
        kWindowTimeout))
        << kivo_stderr();
    save_screenshot("cropped");
    const RgbaImage cropped = *saved_picture();
    EXPECT_NEAR(double(cropped.width), 200.0, 2 * slack);
    EXPECT_NEAR(double(cropped.height), 150.0, 2 * slack);

    EXPECT_EQ(stop_kivo(), 0);
}

}  // namespace
}  // namespace kivo::e2e
