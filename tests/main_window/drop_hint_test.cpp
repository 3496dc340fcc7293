// The drop hint over the main window: the window dimmed as before, and the
// words on a backdrop of their own that nothing beneath reads through; the
// window under it is drawn as it was.

#include <gtest/gtest.h>

#include <set>
#include <utility>
#include <vector>

#include "main_window/drop_hint.hpp"
#include "main_window/library_state.hpp"
#include "main_window/main_frame.hpp"
#include "theme/drawn_boxes.hpp"
#include "theme/widget_harness.hpp"

namespace kivo::main_window {
namespace {

using test::Box;

// Every vertex the frame drew under the foreground, in order.
std::vector<std::pair<float, float>> drawn_beneath(const ImDrawData* data) {
    std::vector<std::pair<float, float>> corners;
    for (int l = 0; l < data->CmdListsCount; ++l) {
        const ImDrawList* list = data->CmdLists[l];
        if (list == test::foreground_list(data)) continue;
        for (const ImDrawVert& v : list->VtxBuffer) corners.emplace_back(v.pos.x, v.pos.y);
    }
    return corners;
}

TEST(DropHint, TheWordsStandOnAnOpaqueBackdropOverTheDimmedWindow) {
    for (const ImVec2 size : {ImVec2(1360, 840), ImVec2(1300, 640)}) {
        SCOPED_TRACE(size.y);
        test::WidgetHarness h{true, size};
        h.headless().io().DisplaySize = size;
        config::Settings settings;
        LibraryState library;
        const auto window = [&](shell::Gui& gui) { ui_main_frame(gui, settings, library, std::nullopt); };
        // Frames until the top bar's measured rows have settled.
        for (int i = 0; i < 4; ++i) h.frame(window);
        const std::vector<std::pair<float, float>> without_hint = drawn_beneath(h.frame(window));
        const ImDrawData* data = h.frame([&](shell::Gui& gui) {
            window(gui);
            ui_drop_hint(gui);
        });
        EXPECT_EQ(drawn_beneath(data), without_hint) << "the hint moved what lies beneath it";

        const ImDrawList* top = test::foreground_list(data);
        ASSERT_TRUE(top) << "no hint";
        const auto dim = test::bounds(test::triangle_boxes(*top, IM_COL32(0, 0, 0, 150), test::Fill::Flat));
        ASSERT_TRUE(dim) << "the window is not dimmed";
        EXPECT_TRUE(dim->contains(Box{0, 0, size.x, size.y})) << "the dimming leaves part of the window out";
        const auto words = test::bounds(test::triangle_boxes(*top, IM_COL32_WHITE, test::Fill::Textured));
        ASSERT_TRUE(words) << "no words";
        EXPECT_NEAR((words->left + words->right) / 2, size.x / 2, 2.0f) << "the words are not centred";
        EXPECT_NEAR((words->top + words->bottom) / 2, size.y / 2, 4.0f) << "the words are not centred";

        // The opaque shapes over the dimming, by colour: one of them lies
        // under the whole of the words.
        std::set<ImU32> opaque;
        for (const ImDrawVert& v : top->VtxBuffer)
            if ((v.col >> IM_COL32_A_SHIFT) == 0xFF && v.col != IM_COL32_WHITE) opaque.insert(v.col);
        bool backdrop = false;
        for (const ImU32 colour : opaque) {
            const auto shape = test::bounds(test::triangle_boxes(*top, colour, test::Fill::Flat));
            if (shape && shape->contains(*words) && (Box{0, 0, size.x, size.y}).contains(*shape)) backdrop = true;
        }
        EXPECT_TRUE(backdrop) << "nothing opaque lies under the words: the window reads through them";
    }
}

}  // namespace
}  // namespace kivo::main_window
