/*
 * Checks the arithmetic behind picking an area, a monitor or a window: rounding floats to whole
 * numbers, turning X pixels into logical points, and choosing from lists of monitors and windows.
 * The inputs are Monitor and TopWindow values built by hand. One scale divides the pixels of every
 * monitor, and a monitor is later found again by its scaled origin, so origins, sizes and pointer
 * positions have to round in ways that agree. The tables sit on the edges where a change of
 * rounding shows first.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "capture/monitors.hpp"
#include "capture/points.hpp"

namespace kivo::capture {
namespace {

// A float out of range is undefined behaviour in a plain cast, so the ends are pinned: 1e10
// becomes the largest value of the type, -1e10 the smallest, and NaN becomes 0. In the unsigned
// form every negative gives 0, so -2.5 is -3 in one column and 0 in the other.
TEST(Points, RoundingSaturatesAndRoundsHalfAwayFromZero) {
    const float nan = std::numeric_limits<float>::quiet_NaN();
    struct Case {
        float value;
        std::int32_t i;
        std::uint32_t u;
    } cases[] = {
        {2.5f, 3, 3},   {-2.5f, -3, 0},     {1333.33f, 1333, 1333}, {nan, 0, 0},
        {1e10f, 2147483647, 4294967295u}, {-1e10f, -2147483647 - 1, 0}, {0.49f, 0, 0},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(round_to_i32(c.value), c.i) << c.value;
        EXPECT_EQ(round_to_u32(c.value), c.u) << c.value;
    }
    EXPECT_EQ(truncate_to_u32(19.9f), 19u);
    // Clamped to 0: the floor is -1, which has no unsigned value.
    EXPECT_EQ(floor_to_u32(-0.5f), 0u);
}

// A selection's side in whole points on a 960-point monitor: truncated,
// except that a side reaching the far edge keeps reaching it.
TEST(Points, AWholeSpanThatReachesTheEdgeKeepsReachingIt) {
    const struct {
        const char* name;
        float start, end;
        WholeSpan span;
    } cases[] = {
        {"whole points", 100, 300, {100, 200}},
        {"fractions cut off", 100.5f, 300.9f, {100, 200}},
        {"an inner side with a half-point start", 750.5f, 959.5f, {750, 209}},
        {"to the edge with a half-point start", 750.5f, 960, {750, 210}},
        {"past the edge", 800, 1200, {800, 160}},
        {"left of the monitor", -50, 150, {0, 200}},
        {"all past the edge", 1000, 1100, {1000, 0}},
    };
    // Start plus length must be exactly 960 when the side reaches the edge: 750.5 to 960 starts at
    // 750 and is 210 long, while 750.5 to 959.5 stays inside with 209. A start beyond the edge is
    // not pulled back, it only gets length 0.
    for (const auto& c : cases) EXPECT_EQ(whole_span(c.start, c.end, 960), c.span) << c.name;
}

TEST(Monitors, ScaleBelowOneCountsAsOne) {
    EXPECT_EQ(monitor_scale(0.8f), 1.0f);
    EXPECT_EQ(monitor_scale(2.0f), 2.0f);
}

TEST(Monitors, LogicalOriginsAndSizesAtScale) {
    const std::vector<Monitor> monitors = {{"right", 1920, 0, 2880, 1620, false}, {"left", 0, 0, 1920, 1080, true}};
    // One X scale for every monitor: 1.5 makes both logical.
    auto infos = monitor_infos(monitors, 1.5f);
    // The input lists "right" first, the result "left": infos come in order of origin, not of
    // input. At 1.5, 1920 becomes 1280 and 2880 x 1620 becomes 1920 x 1080.
    ASSERT_EQ(infos.size(), 2u);
    EXPECT_EQ(infos[0], (MonitorInfo{"left", 0, 0, 1280, 720}));
    EXPECT_EQ(infos[1], (MonitorInfo{"right", 1280, 0, 1920, 1080}));

    auto at_two = monitor_infos(monitors, 2.0f);
    EXPECT_EQ(at_two[1], (MonitorInfo{"right", 960, 0, 1440, 810}));
}

// X decides first, then Y: "c" at (0, -1080) comes before "b" at (0, 0), and "a" at x 1920 is
// last. One zero side is enough to be left out, as "zero" still has a height of 100.
TEST(Monitors, SortedByOriginAndEmptyOnesLeftOut) {
    const std::vector<Monitor> monitors = {
        {"a", 1920, 0, 100, 100, false}, {"b", 0, 0, 100, 100, false}, {"c", 0, -1080, 100, 100, false},
        {"zero", 50, 50, 0, 100, false}};
    auto infos = monitor_infos(monitors, 1.0f);
    ASSERT_EQ(infos.size(), 3u);
    EXPECT_EQ(infos[0].name, "c");
    EXPECT_EQ(infos[1].name, "b");
    EXPECT_EQ(infos[2].name, "a");
}

TEST(Monitors, PointConversionUsesTheScaleOnlyOnAMonitor) {
    const std::vector<Monitor> monitors = {{"", 0, 0, 1920, 1080, true}, {"", 1920, 0, 2880, 1620, false}};
    // 2000 / 1.5 is 1333.33 and 10 / 1.5 is 6.67, hence (1333, 7). The last point below lies on
    // neither monitor and comes back undivided.
    EXPECT_EQ(logical_point_on(monitors, 1.5f, {2000, 10}), (Point{1333, 7}));
    EXPECT_EQ(logical_point_on(monitors, 2.0f, {3, 5}), (Point{2, 3}));  // 1.5 and 2.5 round away from zero
    EXPECT_EQ(logical_point_on(monitors, 2.0f, {-40, 9000}), (Point{-40, 9000}));
}

// The overlay's pointer on a scaled desktop: the picture pixel it names
// (position times the scale, rounded down) is the pixel under the pointer,
// on every column of the monitor, also when the origin is no whole number of
// points.
TEST(Monitors, PointerOnAMonitorKeepsItsFractionAndNamesThePixelUnderIt) {
    struct Case {
        float scale;
        Monitor monitor;
    } cases[] = {{1.5f, {"", 0, 0, 2880, 1620, true}},
                 {2.0f, {"", 0, 0, 3840, 2160, true}},
                 {1.5f, {"", 1366, 0, 1920, 1080, false}},
                 {1.25f, {"", 0, 0, 2400, 1350, true}}};
    for (const Case& c : cases) {
        // The extra monitor at -4000 has another origin, so the lookup has to pick the right one
        // and not simply the first.
        const std::vector<Monitor> monitors = {{"", -4000, 0, 1000, 1000, false}, c.monitor};
        const Point origin = origin_at_scale(c.monitor, c.scale);
        // Pixels per point of the picture, taken from the rounded logical width: 2400 / 1.25 is
        // 1920 points, and 2400 / 1920 gives 1.25 back. The origin case is 1366 / 1.5 = 910.67
        // points.
        const float picture_scale = float(c.monitor.width) / float(round_to_u32(float(c.monitor.width) / c.scale));
        std::size_t wrong = 0;
        for (std::int32_t x = 0; x < std::int32_t(c.monitor.width); ++x) {
            const std::int32_t y = x % std::int32_t(c.monitor.height);
            const auto p = point_on_monitor_at(monitors, c.scale, {c.monitor.x + x, c.monitor.y + y}, origin);
            ASSERT_TRUE(p);
            const std::uint32_t px = floor_to_u32(p->x * picture_scale), py = floor_to_u32(p->y * picture_scale);
            // The count goes on for every wrong pixel, but only the first five of a case are
            // printed.
            if ((px != std::uint32_t(x) || py != std::uint32_t(y)) && wrong++ < 5)
                ADD_FAILURE() << "scale " << c.scale << ": pixel (" << x << ", " << y << ") read as (" << px << ", "
                              << py << ")";
        }
        EXPECT_EQ(wrong, 0u) << "scale " << c.scale;
    }
    const std::vector<Monitor> one = {{"", 0, 0, 1920, 1080, true}};
    EXPECT_FALSE(point_on_monitor_at(one, 1.5f, {10, 10}, {1280, 0})) << "no monitor has that origin";
}

// The scale is part of the key: "b" at pixel 1920 has origin 960 at scale 2, but 1920 at scale 1,
// where 960 finds nothing.
TEST(Monitors, FoundAgainByLogicalOrigin) {
    const std::vector<Monitor> monitors = {{"a", 0, 0, 1920, 1080, true}, {"b", 1920, 0, 1920, 1080, false}};
    EXPECT_EQ(find_at_origin(monitors, 2.0f, {960, 0})->name, "b");
    EXPECT_FALSE(find_at_origin(monitors, 1.0f, {960, 0}));
    EXPECT_FALSE(find_at_origin({}, 1.0f, {0, 0}));  // unplugged
}

TEST(Monitors, MonitorUnderThePointerElseThePrimary) {
    const std::vector<Monitor> monitors = {{"a", 0, 0, 100, 100, false}, {"b", 100, 0, 100, 100, true}};
    EXPECT_EQ(monitor_under(monitors, {10, 10})->name, "a");
    // (500, 500) is on neither monitor, so the primary one is the answer, though it is second in
    // the list. Without a primary the call fails rather than taking the first.
    EXPECT_EQ(monitor_under(monitors, {500, 500})->name, "b");
    const std::vector<Monitor> no_primary = {{"a", 0, 0, 100, 100, false}};
    auto none = monitor_under(no_primary, {500, 500});
    ASSERT_FALSE(none);
    EXPECT_EQ(none.error().full(), "no monitor found: no primary monitor");
}

// Leaves own and hidden as TopWindow starts them; a test sets them on the element it has just
// pushed.
platform::TopWindow window(std::string app, std::string title, int x, int y, unsigned w, unsigned h) {
    platform::TopWindow top;
    top.app_name = std::move(app);
    top.title = std::move(title);
    top.x = x, top.y = y, top.width = w, top.height = h;
    return top;
}

TEST(Windows, PickableWindowsAreClippedFilteredAndLabelled) {
    std::vector<platform::TopWindow> windows = {
        window("Edit", "notes.txt", -50, 10, 200, 100),  // over the left edge
        window("Term", "", 100, 100, 40, 40),            // smallest listed
        window("Tiny", "t", 100, 100, 39, 200),          // too narrow as a whole
        window("Peek", "p", 1901, 0, 300, 300),          // 19 points visible
        window("Away", "a", 3000, 0, 300, 300),          // another monitor
        window("", "untitled", 10, 10, 100, 100),        // no application name
        window("Dock", "", 0, 0, 500, 500),              // a system shell
    };
    windows.push_back(window("Kivo", "Kivo", 0, 0, 500, 500));
    windows.back().own = true;
    windows.push_back(window("Min", "m", 0, 0, 500, 500));
    windows.back().hidden = true;

    // "Edit" spans -50 to 150, so 150 points remain from x 0. "Peek" shows only 1920 - 1901 = 19
    // points here and is dropped, but on the second monitor it keeps 2201 - 1920 = 281. A label
    // without a title is the application name alone; without a name it starts with the separator.
    auto picked = pickable_windows(windows, 0, 0, 1920, 1080, 1.0f);
    ASSERT_EQ(picked.size(), 3u);
    EXPECT_EQ(picked[0].label, "Edit \u2014 notes.txt");
    EXPECT_EQ(picked[0].x, 0.0f);
    EXPECT_EQ(picked[0].width, 150.0f);
    EXPECT_EQ(picked[1].label, "Term");
    EXPECT_EQ(picked[2].label, " \u2014 untitled");

    auto scaled = pickable_windows(windows, 0, 0, 1920, 1080, 2.0f);
    EXPECT_EQ(scaled[0].y, 5.0f);
    EXPECT_EQ(scaled[0].height, 50.0f);

    // Relative to a second monitor's origin.
    auto second = pickable_windows(windows, 1920, 0, 1920, 1080, 1.0f);
    ASSERT_EQ(second.size(), 2u);
    EXPECT_EQ(second[0].label, "Peek \u2014 p");
    EXPECT_EQ(second[0].x, 0.0f);
    EXPECT_EQ(second[0].width, 281.0f);
    EXPECT_EQ(second[1].x, 1080.0f);
}

}  // namespace
}  // namespace kivo::capture
