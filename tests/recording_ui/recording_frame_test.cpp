// The recording frame: its strips around a region, the mesh that paints one,
// its colours, the turning of its gradient and its repaints over a fake
// clock.

#include <gtest/gtest.h>

#include <cmath>

#include "recording_ui/recording_frame.hpp"
#include "recording_ui/recording_bar_ui.hpp"
#include "recording_ui/recording_frame_ui.hpp"

namespace kivo::app {
namespace {

using namespace std::chrono_literals;

constexpr FrameRect kRegion{100, 100, 800, 600};
constexpr Rgba8 kCoral{255, 94, 98, 255};
constexpr Rgba8 kViolet{124, 77, 255, 255};

TEST(RecordingFrameStrips, LieJustOutsideTheRegion) {
    const std::array<FrameRect, 4> strips = frame_strips(kRegion);
    EXPECT_EQ(strips[0], (FrameRect{97, 97, 806, 3}));   // top, over both corners
    EXPECT_EQ(strips[1], (FrameRect{97, 100, 3, 600}));  // left
    EXPECT_EQ(strips[2], (FrameRect{97, 700, 806, 3}));  // bottom, over both corners
    EXPECT_EQ(strips[3], (FrameRect{900, 100, 3, 600}));  // right
}

TEST(RecordingFrameStrips, OneSegmentPerTenPointsUpTo128) {
    const std::vector<std::pair<float, int>> cases = {{806, 81}, {2000, 128}, {5, 1}, {10, 1}, {11, 2}, {0, 1}};
    for (const auto& [length, segments] : cases) EXPECT_EQ(strip_segments(length), segments) << length;
}

TEST(RecordingFrameStrips, AMeshHasTwoVerticesPerStepAndTwoTrianglesPerSegment) {
    const StripMesh top = strip_mesh({0, 0, 806, 3}, {97, 97}, {500, 400}, 0);
    EXPECT_EQ(top.vertices.size(), 164u);
    EXPECT_EQ(top.indices.size(), 162u * 3);
    // The first quad: (0, 1, 2) and (1, 3, 2); the last vertex pair at the far end.
    EXPECT_EQ(std::vector<std::uint16_t>(top.indices.begin(), top.indices.begin() + 6),
              (std::vector<std::uint16_t>{0, 1, 2, 1, 3, 2}));
    EXPECT_FLOAT_EQ(top.vertices[162].x, 806);
    EXPECT_FLOAT_EQ(top.vertices[162].y, 0);
    EXPECT_FLOAT_EQ(top.vertices[163].y, 3);
    // A vertical strip runs along its height.
    const StripMesh left = strip_mesh({0, 0, 3, 2000}, {97, 100}, {500, 400}, 0);
    EXPECT_EQ(left.vertices.size(), 2u * 129);
    EXPECT_FLOAT_EQ(left.vertices[2].y, 2000.0f / 128);
    EXPECT_FLOAT_EQ(left.vertices[3].x, 3);
    EXPECT_EQ(strip_mesh({0, 0, 5, 3}, {0, 0}, {0, 0}, 0).indices.size(), 6u);
}

// The colour of the mesh vertex at `screen` (a vertex sits there) of a frame around kRegion.
Rgba8 colour_at(int strip, std::array<float, 2> screen, float phase) {
    const FrameRect s = frame_strips(kRegion)[std::size_t(strip)];
    const StripMesh mesh = strip_mesh({0, 0, s.width, s.height}, {s.x, s.y}, {500, 400}, phase);
    for (const StripVertex& v : mesh.vertices)
        if (std::fabs(s.x + v.x - screen[0]) < 1e-3f && std::fabs(s.y + v.y - screen[1]) < 1e-3f) return v.colour;
    ADD_FAILURE() << "no vertex at " << screen[0] << ", " << screen[1];
    return {};
}

TEST(RecordingFrameColours, CoralWhereThePhasePointsVioletOpposite) {
    // The left strip (600 long, 60 segments) has a vertex at its middle,
    // the top one (806, 81 segments) at its ends.
    EXPECT_EQ(colour_at(1, {97, 400}, 0.75f), kCoral);  // left middle at three quarters of a turn
    EXPECT_EQ(colour_at(1, {97, 400}, 0.25f), kViolet);
    EXPECT_EQ(colour_at(3, {900, 400}, 0.25f), kCoral);  // right middle at a quarter turn
    EXPECT_EQ(colour_at(3, {903, 400}, 0.25f), kCoral);
    // Top and bottom middles, where no vertex lies: the gradient itself.
    const auto gradient = [](float x, float y, float phase) {
        const StripMesh one = strip_mesh({0, 0, 1, 1}, {x, y}, {500, 400}, phase);
        return one.vertices[0].colour;
    };
    EXPECT_EQ(gradient(500, 97, 0), kCoral);
    EXPECT_EQ(gradient(500, 703, 0), kViolet);
    EXPECT_EQ(gradient(903, 400, 0.25f), kCoral);
    // In between, a blend: at 45 degrees off the coral direction s = (1 - cos 45°) / 2.
    const float s = float((1 - std::cos(M_PI / 4)) / 2);
    EXPECT_EQ(gradient(900, 0, 0),
              (Rgba8{std::uint8_t(std::lround(255 - 131 * s)), std::uint8_t(std::lround(94 - 17 * s)),
                     std::uint8_t(std::lround(98 + 157 * s)), 255}));
}

TEST(RecordingFrameTiming, TurnsOnceEveryThreeSecondsAndRepaintsOn33MsSteps) {
    const Clock::Instant start = Clock::Instant{} + 50h;
    RecordingFrame frame{start, kRegion, 0.5f, true};
    EXPECT_FLOAT_EQ(frame_phase(frame, start), 0.5f);
    EXPECT_NEAR(frame_phase(frame, start + 750ms), 0.75f, 1e-6);
    EXPECT_NEAR(frame_phase(frame, start + 1500ms), 0.0f, 1e-6);  // wrapped
    EXPECT_NEAR(frame_phase(frame, start + 3s + 750ms), 0.75f, 1e-6);
    EXPECT_FLOAT_EQ(frame_phase(frame, start - 1s), 0.5f);

    EXPECT_EQ(frame_repaint_delay(frame, start), 33ms);
    EXPECT_EQ(frame_repaint_delay(frame, start + 10ms), 23ms);
    EXPECT_EQ(frame_repaint_delay(frame, start + 33ms), 33ms);
    EXPECT_EQ(frame_repaint_delay(frame, start + 100ms), 32ms);

    // Animations off: a still frame at its phase, and no repaints.
    frame.animated = false;
    EXPECT_FLOAT_EQ(frame_phase(frame, start + 750ms), 0.5f);
    EXPECT_EQ(frame_repaint_delay(frame, start + 10ms), std::nullopt);
}

TEST(RecordingFrameWindows, StripsAreClickThroughOverrideRedirectWindowsOffTheTaskbar) {
    const shell::ViewportOptions options = frame_strip_options({97, 97, 806, 3});
    EXPECT_EQ(options.title, "Kivo recording frame");
    ASSERT_TRUE(options.position && options.inner_size);
    EXPECT_EQ(std::make_pair(options.position->x, options.position->y), std::make_pair(97.0f, 97.0f));
    EXPECT_EQ(std::make_pair(options.inner_size->x, options.inner_size->y), std::make_pair(806.0f, 3.0f));
    EXPECT_TRUE(options.click_through);
    EXPECT_TRUE(options.override_redirect);
    EXPECT_TRUE(options.always_on_top);
    EXPECT_FALSE(options.taskbar);
    EXPECT_FALSE(options.activate);
    EXPECT_FALSE(options.decorations);
    EXPECT_FALSE(options.resizable);
    EXPECT_NE(frame_strip_viewport(0), frame_strip_viewport(1));
    EXPECT_EQ(frame_strip_viewport(2), frame_strip_viewport(2));
}

}  // namespace
}  // namespace kivo::app
