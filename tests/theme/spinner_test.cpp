// The spinner repaints the whole window each time it moves, so it moves in
// steps and asks for the frame of the next step only: an export of a minute
// used to repaint as fast as the screen allowed.

#include "theme/spinner.hpp"

#include <gtest/gtest.h>

#include <chrono>

#include "shell/context_state.hpp"
#include "theme/widget_harness.hpp"

namespace kivo::theme {
namespace {

using namespace std::chrono_literals;

constexpr double kStep = 1.0 / kSpinnerSteps;

TEST(Spinner, TurnsInWholeStepsAndWaitsForTheNext) {
    struct Case {
        double time, turn;
        std::chrono::nanoseconds wait;
    };
    const Case cases[] = {
        {0.0, 0.0, std::chrono::nanoseconds(83'333'334)},
        {0.5 * kStep, 0.0, std::chrono::nanoseconds(41'666'667)},
        {1.25 * kStep, kStep, std::chrono::nanoseconds(62'500'000)},
        {3.0 + 5.5 * kStep, 5 * kStep, std::chrono::nanoseconds(41'666'667)},
        {-1.0, 0.0, std::chrono::nanoseconds(83'333'334)},  // a clock before the start
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.time);
        EXPECT_NEAR(spinner_turn(c.time), c.turn, 1e-9);
        EXPECT_NEAR(double(spinner_next_step(c.time).count()), double(c.wait.count()), 2.0);
    }
}

TEST(Spinner, AFrameAsksForTheNextStepNotTheNextFrame) {
    test::WidgetHarness harness(false);
    auto& state = *harness.gui().context().state();
    for (int i = 0; i < 5; ++i) {
        state.take_due_repaint(std::chrono::steady_clock::now() + 1h);
        harness.frame([](shell::Gui& gui) { spinner(gui, 16); }, 1.0 / 60);
        const double time = harness.gui().time();
        const auto wait = state.time_until_repaint(std::chrono::steady_clock::now());
        ASSERT_TRUE(wait.has_value());
        // The wait is the rest of the step, less the moments the test took.
        const auto want = spinner_next_step(time);
        EXPECT_LE(*wait, want);
        EXPECT_GT(*wait, want - 20ms);
    }
}

}  // namespace
}  // namespace kivo::theme
