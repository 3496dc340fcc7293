/*
 * Checks that the overlay wrapper runs its callback once per frame in a window filling the 800 by
 * 600 viewport, and stores the returned outcome in the caller's slot.
 */
#include "border/overlay_glue.hpp"

#include <gtest/gtest.h>

#include "shell/headless.hpp"

namespace kivo::border {
namespace {

struct FakeOutcome {
    int kind = 0;
    // Filled from inside the callback, where the overlay's window is the current one.
    ImVec2 window_size;
};

TEST(OverlayGlue, RunsTheOverlayOverTheWholeViewportAndCopiesItsOutcome) {
    shell::HeadlessGui headless(ImVec2(800, 600));
    FakeOutcome slot;
    int calls = 0;
    auto content = overlay_viewport_ui<FakeOutcome>(slot, [&](shell::Gui&) {
        ++calls;
        return FakeOutcome{2, ImGui::GetWindowSize()};
    });
    for (int i = 0; i < 2; ++i) headless.frame([&](shell::Gui& gui) { content(gui); });
    EXPECT_EQ(calls, 2);
    EXPECT_EQ(slot.kind, 2);
    EXPECT_EQ(slot.window_size.x, 800);
    EXPECT_EQ(slot.window_size.y, 600);
}

}  // namespace
}  // namespace kivo::border
