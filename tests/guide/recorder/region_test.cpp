// The recorded region: the selection held inside its monitor, and its pixels
// held inside the monitor's pixels, so that every grab of it can succeed.

#include <gtest/gtest.h>

#include <cmath>

#include "guide/recorder/region.hpp"

namespace kivo::guide {
namespace {

// The corners go in as the drag gave them, x0, y0 first, and are not sorted: the reversed row
// keeps 300, 300 as its origin although 200, 200 is the upper left corner. All sizes here are in
// points.
struct SelectionCase {
    const char* name;
    float x0, y0, x1, y1;
    std::uint32_t monitor_w, monitor_h;
    RegionPoints region;
};

// The rows at the right edge show the order of the rules. A drag from 1915 to 1918 is 3 points
// wide, is raised to 16, and as 1915 + 16 passes 1920 the origin moves back to 1904. The
// half-point row is the other special case: 1920 - 1500.5 is 419.5, and cutting that to 419 after
// cutting the origin to 1500 would end one point short of the edge, so 420 is expected.
TEST(Region, FromSelectionStaysInsideTheMonitor) {
    const SelectionCase cases[] = {
        {"an ordinary selection", 100, 50, 300, 250, 1920, 1080, {100, 50, 200, 200}},
        {"fractions are cut off", 10.9f, 20.7f, 110.5f, 70.2f, 1920, 1080, {10, 20, 99, 49}},
        {"5 x 5 points grows to 16 x 16", 10, 10, 15, 15, 1920, 1080, {10, 10, 16, 16}},
        {"a reversed selection is 16 x 16", 300, 300, 200, 200, 1920, 1080, {300, 300, 16, 16}},
        {"wider than the monitor is cut to it", 0, 0, 3000, 500, 1920, 1080, {0, 0, 1920, 500}},
        {"left of the monitor starts at 0 with the whole width", -50, 10, 150, 110, 1920, 1080, {0, 10, 200, 100}},
        {"past the right edge keeps the part on the monitor", 1800, 100, 2100, 300, 1920, 1080, {1800, 100, 120, 200}},
        {"past the bottom edge keeps the part on the monitor", 100, 1000, 300, 1300, 1920, 1080, {100, 1000, 200, 80}},
        {"a small selection at the right edge moves inside", 1915, 100, 1918, 120, 1920, 1080, {1904, 100, 16, 20}},
        {"a selection beyond the monitor is its last 16 points", 2500, 1500, 2600, 1600, 1920, 1080,
         {1904, 1064, 16, 16}},
        {"a monitor under 16 points is taken whole", 0, 0, 5, 5, 10, 12, {0, 0, 10, 12}},
        // On a monitor at scale 2 a drag starts on half points.
        {"dragged to the corner from half points reaches the edges", 1500.5f, 800.5f, 1920, 1080, 1920, 1080,
         {1500, 800, 420, 280}},
        {"ending before the corner keeps its cut size", 1500.5f, 800.5f, 1919.5f, 1079.5f, 1920, 1080,
         {1500, 800, 419, 279}},
    };
    for (const SelectionCase& c : cases) {
        SCOPED_TRACE(c.name);
        const RegionPoints r = region_from_selection(c.x0, c.y0, c.x1, c.y1, c.monitor_w, c.monitor_h);
        EXPECT_EQ(r, c.region);
        // Checked apart from the table, so a row whose expected region itself leaves the monitor
        // fails too.
        EXPECT_LE(r.x + r.w, c.monitor_w);
        EXPECT_LE(r.y + r.h, c.monitor_h);
    }
}

// The region is in points but the monitor's size is in pixels, unlike in SelectionCase; the scale
// is the number of pixels to a point.
struct TargetCase {
    const char* name;
    RegionPoints region;
    float scale;
    std::uint32_t monitor_w, monitor_h;
    PixelRect target;
};

// Origin and sides are scaled and rounded each on its own, which can add up to a pixel too much:
// 1905 * 1.5 = 2857.5 gives 2858 and 15 * 1.5 = 22.5 gives 23, together 2881 on a monitor of 2880,
// so the side is cut to 22.
TEST(Region, GrabTargetStaysInsideTheMonitorsPixels) {
    const TargetCase cases[] = {
        {"scale 1", {100, 100, 200, 100}, 1.0f, 1920, 1080, {100, 100, 200, 100}},
        {"scale 2", {100, 100, 200, 100}, 2.0f, 3840, 2160, {200, 200, 400, 200}},
        {"halves round away from zero", {101, 0, 201, 11}, 1.5f, 2880, 1620, {152, 0, 302, 17}},
        {"a scale below 1 counts as 1", {100, 100, 200, 100}, 0.5f, 1920, 1080, {100, 100, 200, 100}},
        {"an unreadable scale counts as 1", {100, 100, 200, 100}, std::nanf(""), 1920, 1080, {100, 100, 200, 100}},
        {"rounding both edge and side up would pass the edge", {1905, 0, 15, 16}, 1.5f, 2880, 1620,
         {2858, 0, 22, 24}},
        {"a region past the right edge is cut", {1900, 1000, 100, 100}, 1.0f, 1920, 1080, {1900, 1000, 20, 80}},
        {"a region beyond the monitor is its last 2 pixels", {2500, 1500, 16, 16}, 1.0f, 1920, 1080,
         {1918, 1078, 2, 2}},
        {"sides are at least 2 pixels", {10, 10, 0, 1}, 1.0f, 1920, 1080, {10, 10, 2, 2}},
    };
    for (const TargetCase& c : cases) {
        SCOPED_TRACE(c.name);
        const PixelRect t = grab_target(c.region, c.scale, c.monitor_w, c.monitor_h);
        EXPECT_EQ(t, c.target);
        EXPECT_LE(t.x + t.w, c.monitor_w);
        EXPECT_LE(t.y + t.h, c.monitor_h);
    }
}

// Runs the two steps in the order a recording needs them, points first and pixels after.
TEST(Region, ASelectionPastTheRightEdgeAtScaleIsGrabbedInside) {
    // 1920 x 1080 points at scale 1.25 on a monitor of 2400 x 1350 pixels.
    const RegionPoints r = region_from_selection(1700.6f, 900.2f, 2200.3f, 1200.9f, 1920, 1080);
    // The dragged width of 499.7 is cut to 1920 - 1700 = 220, and the height of 300.7 to 1080 -
    // 900 = 180.
    EXPECT_EQ(r, (RegionPoints{1700, 900, 220, 180}));
    // Times 1.25 the region ends at 2125 + 275 = 2400 and 1125 + 225 = 1350, exactly on the
    // monitor's last pixels.
    EXPECT_EQ(grab_target(r, 1.25f, 2400, 1350), (PixelRect{2125, 1125, 275, 225}));
}

}  // namespace
}  // namespace kivo::guide
