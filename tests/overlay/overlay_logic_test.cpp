/*
 * Drives the capture overlay's decisions without a window: each test builds an OverlayState from a
 * made-up monitor picture and feeds overlay_step one OverlayInput per frame. State carries over
 * between calls, so a drag needs a dragging frame before its release, and a picked colour answers
 * only in a later frame. Each returned frame tells what to paint, when to repaint and whether
 * there is an outcome, which combine_outcomes then merges across monitors. Regions are in points
 * relative to the monitor, while labels and cut pictures count pixels. The rest covers the texts,
 * the colour byte orders, the magnifier's place and the outline's phase.
 */
#include <gtest/gtest.h>

#include "overlay/overlay_logic.hpp"

namespace kivo::overlay {
namespace {

using Tag = OverlayOutcome::Tag;

// A 200 x 100 point monitor at (1920, 0), picture at scale 1.
capture::MonitorShot shot(std::vector<capture::PickableWindow> windows = {}, std::uint32_t w = 200,
                          std::uint32_t h = 100) {
    capture::MonitorShot s;
    RgbaImage picture = RgbaImage::filled(w, h, 0xff000000);
    // The top row's red channel holds the column number, so a colour read there tells its column:
    // column 199 gives #C70000. Beyond 255 the value wraps.
    for (std::uint32_t x = 0; x < w; ++x) picture.at(x, 0)[0] = std::uint8_t(x);
    s.image = BgrxImage::from_rgba(picture);
    s.windows = std::move(windows);
    s.x = 1920;
    // Points and pixels are the same here, as the scale is 1; tests with another scale change the
    // size or the picture afterwards.
    s.width = w;
    s.height = h;
    // The monitor starts at x 1920, so -1 lies outside it and the state starts without a cursor of
    // its own.
    s.cursor_x = -1;  // elsewhere
    return s;
}

// The clipboard of the tests that pick no colour.
const CopyText clipboard = [](std::string_view) -> Result<void> { return {}; };

// A clipboard that keeps what it is given, or refuses everything with `refusal`.
struct RecordingClipboard {
    std::vector<std::string> texts;
    std::optional<std::string> refusal;
    // The returned function refers to this object, which must outlive it. `refusal` is looked at
    // on each call, so it may also be set after copy().
    CopyText copy() {
        return [this](std::string_view text) -> Result<void> {
            // A refused text is not recorded, so `texts` holds only what was really accepted.
            if (refusal) return fail("{}", *refusal);
            texts.emplace_back(text);
            return {};
        };
    }
};

OverlayInput hovering(float x, float y) {
    OverlayInput in;
    // Both hover fields get the same place, so that no test depends on which of them overlay_step
    // reads.
    in.hover = in.input_hover = Vec2{x, y};
    return in;
}

OverlayInput dragging(Vec2 from, Vec2 to) {
    OverlayInput in = hovering(to.x, to.y);
    // The origin stays the same over the frames of one drag while drag_position moves; no release
    // or click is set, so the drag is still going on.
    in.press_origin = from;
    in.drag_position = to;
    return in;
}

OverlayInput drag_released(Vec2 at) {
    OverlayInput in = hovering(at.x, at.y);
    // Carries no press origin: where the drag began can only come from the state, so a dragging
    // frame has to be stepped first.
    in.drag_stopped = in.primary_released = true;
    return in;
}

TEST(OverlayStep, EscapeWinsOverEverything) {
    OverlayState state(shot(), CaptureKind::Image);
    OverlayInput in = hovering(10, 10);
    // Enter and a click would each give an outcome of their own, so a Cancel proves the order in
    // which they are looked at.
    in.escape = in.enter = in.clicked = true;
    EXPECT_EQ(overlay_step(state, in, clipboard).outcome.tag, Tag::Cancel);
    OverlayState colour(shot(), CaptureKind::Color);
    EXPECT_EQ(overlay_step(colour, in, clipboard).outcome.tag, Tag::Cancel);
}

TEST(OverlayStep, EnterTakesTheWholeMonitorEvenWhileDragging) {
    OverlayState state(shot(), CaptureKind::Image);
    // Starts the drag in the state, so the Enter below arrives in the middle of it.
    overlay_step(state, dragging({10, 10}, {50, 50}), clipboard);
    OverlayInput in = dragging({10, 10}, {60, 60});
    in.enter = true;
    // The monitor sits at 1920 on the desktop, yet its region starts at 0: outcomes are relative
    // to the monitor.
    EXPECT_EQ(overlay_step(state, in, clipboard).outcome, OverlayOutcome::of_region({0, 0, 200, 100}));
}

TEST(OverlayStep, DragsChooseARegionOfAtLeastFourPoints) {
    struct Case {
        // Both sides must reach 4 points: the first case is tall enough but only 3.5 wide. In the
        // last, x 500 is clamped to 200 and y -40 to 0, and the corners are then put in order,
        // giving 150, 0 to 200, 50.
        Vec2 from, to;
        std::optional<Rect> region;
    } cases[] = {
        {{10, 10}, {13.5f, 210}, std::nullopt},       // 3.5 wide: nothing
        {{10, 10}, {14, 14}, Rect{10, 10, 14, 14}},    // exactly 4 x 4
        {{150, 80}, {30, 20}, Rect{30, 20, 150, 80}},  // normalised
        {{150, 50}, {500, -40}, Rect{150, 0, 200, 50}},  // clamped to the monitor
    };
    for (const Case& c : cases) {
        OverlayState state(shot(), CaptureKind::Image);
        const OverlayFrame during = overlay_step(state, dragging(c.from, c.to), clipboard);
        EXPECT_EQ(during.outcome.tag, Tag::None);
        // The outline shows from the first dragging frame, even for a drag that will turn out too
        // small.
        ASSERT_TRUE(during.selection);
        const OverlayFrame done = overlay_step(state, drag_released(c.to), clipboard);
        if (c.region) {
            EXPECT_EQ(done.outcome, OverlayOutcome::of_region(*c.region));
        } else {
            EXPECT_EQ(done.outcome.tag, Tag::None);
            // A drag that is too small must leave nothing behind, or the next one would go on from
            // its old start.
            EXPECT_FALSE(state.drag_start);
            EXPECT_FALSE(state.drag_current);
        }
    }
}

// A monitor of `points` at `scale` whose picture's every pixel holds its own
// column and row (low bytes): a crop shows where it was cut from.
capture::MonitorShot numbered_shot(std::uint32_t width, std::uint32_t height, float scale) {
    // The conversion truncates; the sizes used below come out whole, such as 1280 x 720 at 1.5,
    // which is 1920 x 1080.
    const auto pw = std::uint32_t(float(width) * scale), ph = std::uint32_t(float(height) * scale);
    RgbaImage picture = RgbaImage::filled(pw, ph, 0xff000000);
    for (std::uint32_t y = 0; y < ph; ++y)
        for (std::uint32_t x = 0; x < pw; ++x) {
            std::uint8_t* p = picture.at(x, y);
            // The third byte keeps the high bits apart, x in the low half and y in the high half.
            // Pixel 1919, 1079 is stored as 127, 55, 71; without that byte, columns 1919 and 1663
            // would look the same.
            p[0] = std::uint8_t(x), p[1] = std::uint8_t(y), p[2] = std::uint8_t((x >> 8) | (y >> 8) << 4);
        }
    capture::MonitorShot s = shot({}, width, height);
    // Replaces the picture made by shot(), while width and height stay in points.
    s.image = BgrxImage::from_rgba(picture);
    s.scale = scale;
    return s;
}

// The pointer goes no further than a monitor's last pixel: a drag that ends
// there (or starts there) takes that column or row in; a drag ending
// anywhere else keeps its size. What the overlay shows while dragging, its
// answer and the cut picture all agree.
TEST(OverlayStep, ADragToTheMonitorsLastPixelTakesItIn) {
    struct Case {
        const char* name;
        std::uint32_t width, height;  // points
        float scale;
        Vec2 from, to;
        // The region's far edges are exclusive but the pixels below are inclusive. A drag to 1919
        // on a 1920 wide monitor is widened to 1920 and holds pixel 1919; one to 1918 stays at
        // 1918 and ends with pixel 1917.
        Rect region;
        // At scale 2, 959.5 is pixel 1919, the last, so the edge moves to 960, while 959 is pixel
        // 1918 and stays. At scale 1.5 the last pixel is at about 1279.33 and moves to 1280.
        std::uint32_t first_x, first_y, last_x, last_y;  // the picture's pixels the cut holds
    } cases[] = {
        {"to the corner", 1920, 1080, 1, {1500, 800}, {1919, 1079}, {1500, 800, 1920, 1080}, 1500, 800, 1919, 1079},
        {"from the corner", 1920, 1080, 1, {1919, 1079}, {1500, 800}, {1500, 800, 1920, 1080}, 1500, 800, 1919, 1079},
        {"inner", 1920, 1080, 1, {1500, 800}, {1918, 1078}, {1500, 800, 1918, 1078}, 1500, 800, 1917, 1077},
        {"to the right edge only", 1920, 1080, 1, {100, 100}, {1919, 500}, {100, 100, 1920, 500}, 100, 100, 1919, 499},
        {"a 960-point monitor's last column", 960, 1080, 1, {700, 800}, {959, 1000},
         {700, 800, 960, 1000}, 700, 800, 959, 999},
        // At scale 2 a point is two pixels; the pointer names the pixel.
        {"scale 2, to the last pixel", 960, 540, 2, {750.5f, 400}, {959.5f, 539.5f}, {750.5f, 400, 960, 540}, 1501,
         800, 1919, 1079},
        {"scale 2, to the pixel before", 960, 540, 2, {750.5f, 400}, {959, 539}, {750.5f, 400, 959, 539}, 1501, 800,
         1917, 1077},
        {"scale 1.5, to the last pixel", 1280, 720, 1.5f, {1000, 500}, {1919.0f / 1.5f, 1079.0f / 1.5f},
         {1000, 500, 1280, 720}, 1500, 750, 1919, 1079},
        {"scale 1.5, to the pixel before", 1280, 720, 1.5f, {1000, 500}, {1918.0f / 1.5f, 1078.0f / 1.5f},
         {1000, 500, 1918.0f / 1.5f, 1078.0f / 1.5f}, 1500, 750, 1917, 1077},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        OverlayState state(numbered_shot(c.width, c.height, c.scale), CaptureKind::Image);
        const OverlayFrame during = overlay_step(state, dragging(c.from, c.to), clipboard);
        ASSERT_TRUE(during.selection);
        // The outline must already be widened during the drag, or the selection would jump on
        // release.
        EXPECT_EQ(*during.selection, c.region) << "the outline";
        const OverlayFrame done = overlay_step(state, drag_released(c.to), clipboard);
        ASSERT_EQ(done.outcome, OverlayOutcome::of_region(c.region));

        const Rect& r = done.outcome.region;
        // crop_to_rect takes an origin and a size, not two corners, hence the subtractions.
        const RgbaImage cut = capture::crop_to_rect(state.shot, r.x0, r.y0, r.x1 - r.x0, r.y1 - r.y0);
        EXPECT_EQ(cut.width, c.last_x - c.first_x + 1);
        EXPECT_EQ(cut.height, c.last_y - c.first_y + 1);
        // The label counts the pixels of the cut, not points: the case to the last pixel at scale
        // 2 spans 209.5 x 140 points and reads 419 × 280.
        EXPECT_EQ(size_label(state, *during.selection), fmt::format("{} \u00D7 {}", cut.width, cut.height))
            << "the size label";
        // Undoes the packing of numbered_shot, so both have to change together.
        const auto pixel_is = [](const RgbaImage& picture, std::uint32_t px, std::uint32_t py, std::uint32_t x,
                                 std::uint32_t y) {
            const std::uint8_t* p = picture.at(px, py);
            return p[0] == std::uint8_t(x) && p[1] == std::uint8_t(y) && p[2] == std::uint8_t((x >> 8) | (y >> 8) << 4);
        };
        EXPECT_TRUE(pixel_is(cut, 0, 0, c.first_x, c.first_y)) << "the first pixel";
        // A cut of the right size could still be shifted or scaled; checking both corners rules
        // that out.
        EXPECT_TRUE(pixel_is(cut, cut.width - 1, cut.height - 1, c.last_x, c.last_y)) << "the last pixel";
    }
}

TEST(OverlayStep, ClicksTakeTheTopmostWindowOrTheMonitor) {
    // The list runs from the topmost window down, each with its origin and size: "top" spans 20 to
    // 70 both ways, and "below" is 300 wide, so it reaches past the 200 point monitor.
    std::vector<capture::PickableWindow> windows = {{"top", 20, 20, 50, 50}, {"below", 0, 0, 300, 90}};
    struct Case {
        std::optional<Vec2> pointer;
        Rect region;
    } cases[] = {
        {Vec2{30, 30}, {20, 20, 70, 70}},
        {Vec2{20, 20}, {20, 20, 70, 70}},   // its first pixel
        {Vec2{70, 70}, {20, 20, 70, 70}},   // its last pixel, the far edge included
        {Vec2{70.5f, 70}, {0, 0, 200, 90}},  // just past it: the window below
        {Vec2{100, 50}, {0, 0, 200, 90}},  // clipped to the monitor
        {Vec2{100, 95}, {0, 0, 200, 100}},  // empty desktop
        {std::nullopt, {0, 0, 200, 100}},   // no pointer at all
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.pointer ? fmt::format("pointer at {}, {}", c.pointer->x, c.pointer->y) : "no pointer");
        OverlayState state(shot(windows), CaptureKind::Image);
        OverlayInput in = c.pointer ? hovering(c.pointer->x, c.pointer->y) : OverlayInput{};
        // A click arrives together with the release of the button, so both are set, and the
        // release must not be taken for the end of a drag.
        in.clicked = in.primary_released = true;
        EXPECT_EQ(overlay_step(state, in, clipboard).outcome, OverlayOutcome::of_region(c.region));
    }
}

TEST(OverlayStep, HoveredWindowIsPaintedUntilADragStarts) {
    OverlayState state(shot({{"win", 20, 20, 50, 50}}), CaptureKind::Image);
    OverlayFrame frame = overlay_step(state, hovering(30, 30), clipboard);
    EXPECT_EQ(frame.paint, Paint::Region);
    // An index into the shot's windows, not a window id.
    EXPECT_EQ(frame.hovered, 0u);
    EXPECT_FALSE(frame.selection);
    frame = overlay_step(state, dragging({30, 30}, {90, 90}), clipboard);
    EXPECT_EQ(frame.selection, (Rect{30, 30, 90, 90}));
}

TEST(OverlayStep, ThePointerSourcesInOrder) {
    capture::MonitorShot s = shot();
    // The grabbed cursor is in desktop coordinates; less the monitor's origin of 1920 it becomes
    // the 5, 6 expected below.
    s.cursor_x = 1920 + 5;
    s.cursor_y = 6;
    OverlayState following(std::move(s), CaptureKind::Image);
    EXPECT_TRUE(following.use_cursor);
    EXPECT_EQ(following.pointer, (Vec2{5, 6}));
    OverlayInput in = hovering(50, 50);
    in.system_pointer = Vec2{7, 8};
    // With the cursor on this monitor at the grab, the system's pointer beats the toolkit's hover
    // at 50, 50.
    EXPECT_EQ(overlay_step(following, in, clipboard).pointer, (Vec2{7, 8}));
    // With neither source in the input it goes back to 5, 6 and does not keep the 7, 8 of the
    // previous frame.
    EXPECT_EQ(overlay_step(following, OverlayInput{}, clipboard).pointer, (Vec2{5, 6}));  // the one from the grab

    OverlayState elsewhere(shot(), CaptureKind::Image);
    EXPECT_FALSE(elsewhere.use_cursor);
    // The same input as above, but here the system's pointer is ignored because the cursor was not
    // on this monitor at the grab.
    EXPECT_EQ(overlay_step(elsewhere, in, clipboard).pointer, (Vec2{50, 50}));  // the toolkit's only
    EXPECT_FALSE(overlay_step(elsewhere, OverlayInput{}, clipboard).pointer);
    // The far edges count as on the monitor: 200, 100 is still inside, 201 is not.
    EXPECT_FALSE(overlay_step(elsewhere, hovering(201, 5), clipboard).on_monitor);
    EXPECT_TRUE(overlay_step(elsewhere, hovering(200, 100), clipboard).on_monitor);
}

// A pointer at rest over the overlay: frames come only when something
// changes by itself, never at every frame the display could show.
TEST(OverlayStep, ARestingPointerAsksForFramesOnlyForWhatMovesByItself) {
    struct Case {
        const char* name;
        CaptureKind kind;
        bool animations;
        bool screen_pick;
        Vec2 at;
        // Seconds until the next frame the overlay wants; none means it sleeps until there is
        // input. The animated outline asks for 30 frames a second.
        std::optional<double> repaint_after;
    };
    const std::vector<capture::PickableWindow> windows{{"win", 20, 20, 50, 50}};
    const Case cases[] = {
        {"over no window", CaptureKind::Image, true, false, {150, 80}, std::nullopt},
        {"over a window, still outline", CaptureKind::Image, false, false, {30, 30}, std::nullopt},
        {"over a window, animated outline", CaptureKind::Image, true, false, {30, 30}, 1.0 / 30},
        {"screen pick, still outline", CaptureKind::Image, false, true, {30, 30}, std::nullopt},
        {"screen pick, animated outline", CaptureKind::Image, true, true, {30, 30}, 1.0 / 30},
        {"colour loupe", CaptureKind::Color, true, false, {30, 30}, std::nullopt},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        OverlayState state(shot(windows), c.kind, c.animations);
        state.screen_pick = c.screen_pick;
        // One state is stepped at several times, so a request that appears only after a while of
        // rest would be caught too.
        for (double time : {1.0, 1.5, 4.0}) {
            OverlayInput in = hovering(c.at.x, c.at.y);
            in.time = time;
            const OverlayFrame frame = overlay_step(state, in, clipboard);
            ASSERT_EQ(frame.repaint_after.has_value(), c.repaint_after.has_value()) << time;
            if (c.repaint_after) {
                EXPECT_DOUBLE_EQ(*frame.repaint_after, *c.repaint_after);
            }
        }
    }

    // A picked colour's label: one frame when its time is up, none before.
    OverlayState picking(shot(), CaptureKind::Color, true);
    OverlayInput pick = hovering(5, 5);
    pick.time = 1.0;
    pick.primary_released = true;
    // The label shows for 0.6 s, so a pick at 1.0 asks for one frame at 1.6.
    EXPECT_EQ(overlay_step(picking, pick, clipboard).repaint_after, 0.6);
    OverlayInput resting = hovering(5, 5);
    resting.time = 1.25;
    const OverlayFrame waiting = overlay_step(picking, resting, clipboard);
    ASSERT_TRUE(waiting.repaint_after);
    // At 1.25 there is 0.35 s left of the label's time; the tolerance covers the rounding of the
    // subtraction.
    EXPECT_NEAR(*waiting.repaint_after, 0.35, 1e-9);
}

TEST(OverlayStep, ScreenPickTakesTheWholeMonitorOnAClick) {
    OverlayState state(shot(), CaptureKind::Image);
    state.screen_pick = true;
    OverlayFrame frame = overlay_step(state, dragging({10, 10}, {90, 90}), clipboard);
    EXPECT_EQ(frame.paint, Paint::ScreenPick);
    EXPECT_FALSE(state.drag_start);  // drags do nothing here
    OverlayInput click = hovering(10, 10);
    click.clicked = true;
    // A press inside the monitor takes all of it, as screen pick does not look at drags.
    EXPECT_EQ(overlay_step(state, click, clipboard).outcome, OverlayOutcome::of_region({0, 0, 200, 100}));
}

TEST(OverlayStep, ColourPickCopiesAndAnswersAfterItsLabel) {
    OverlayState state(shot(), CaptureKind::Color);
    RecordingClipboard board;
    const CopyText copy = board.copy();
    OverlayInput in = hovering(200, 0);  // the right edge reads the last column
    in.time = 1.0;
    OverlayFrame frame = overlay_step(state, in, copy);
    EXPECT_EQ(frame.paint, Paint::ColorHint);
    EXPECT_EQ(frame.cursor, CursorShape::Hidden);
    ASSERT_TRUE(frame.loupe);
    // x 200 is the monitor's far edge, one past the last column, so the lookup is held to 199,
    // which is 0xC7 in red.
    EXPECT_EQ(frame.loupe->pixel_x, 199);
    EXPECT_EQ(frame.loupe->label, "#C70000");
    EXPECT_TRUE(board.texts.empty());

    in.primary_released = true;  // a release after a drag picks as well
    frame = overlay_step(state, in, copy);
    EXPECT_EQ(board.texts, std::vector<std::string>{"#C70000"}) << "copied in the frame of the pick";
    EXPECT_EQ(frame.loupe->label, "Copied #C70000");
    // The text is on the clipboard already, but the answer waits so that the label can be seen.
    EXPECT_EQ(frame.outcome.tag, Tag::None);

    // Moved to another pixel, which would read #050000 if the loupe still followed the pointer.
    OverlayInput later = hovering(5, 5);
    later.time = 1.5;
    later.enter = true;  // ignored while the label shows
    frame = overlay_step(state, later, copy);
    EXPECT_EQ(frame.paint, Paint::ColorCopied);
    EXPECT_EQ(frame.loupe->label, "Copied #C70000");
    EXPECT_EQ(board.texts.size(), 1u);
    // Just past the label's end at 1.6, so that rounding cannot decide the result.
    later.time = 1.61;
    // The colour is packed with red in the lowest byte and the alpha on top, hence c7 at the end.
    EXPECT_EQ(overlay_step(state, later, copy).outcome, OverlayOutcome::of_color(0xff0000c7));
}

// A clipboard that refuses the text: no "Copied" label at all, and the
// overlay answers at once with the colour and the refusal's reason.
TEST(OverlayStep, ARefusedColourCopyAnswersAtOnceWithItsReason) {
    OverlayState state(shot(), CaptureKind::Color);
    RecordingClipboard board;
    board.refusal = "the clipboard is busy";
    OverlayInput in = hovering(200, 0);
    // Enter picks a colour just as a release does.
    in.enter = true;
    const OverlayFrame frame = overlay_step(state, in, board.copy());
    EXPECT_EQ(frame.outcome, OverlayOutcome::of_uncopied_color(0xff0000c7, "the clipboard is busy"));
    EXPECT_FALSE(frame.loupe) << "no label claims a copy";
    // Were this set, later frames would go on to show the label and wait out its time.
    EXPECT_FALSE(state.copied);

    const OverlayOutcome none;
    // The first argument is the primary monitor's outcome and the list holds the extra ones; here
    // the colour comes from an extra monitor.
    const Decision decision = combine_outcomes(none, std::vector<OverlayOutcome>{frame.outcome});
    EXPECT_EQ(decision.tag, Decision::Tag::Color);
    EXPECT_EQ(decision.copy_error, "the clipboard is busy") << "the reason reaches the notice";
}

TEST(OverlayStep, EscapeAfterAColourPickStillCancels) {
    OverlayState state(shot(), CaptureKind::Color);
    OverlayInput in = hovering(3, 3);
    in.enter = true;
    overlay_step(state, in, clipboard);
    // Without a pick under way, the Cancel below would say nothing about Escape during the label.
    ASSERT_TRUE(state.copied);
    OverlayInput escape;
    escape.escape = true;
    EXPECT_EQ(overlay_step(state, escape, clipboard).outcome.tag, Tag::Cancel);
}

TEST(Combine, ExtraCancelOrColourBeatsThePrimaryRegion) {
    const auto region = OverlayOutcome::of_region({1, 2, 3, 4});
    const auto other = OverlayOutcome::of_region({5, 6, 7, 8});
    const auto none = OverlayOutcome::none();
    using D = Decision::Tag;
    struct Case {
        OverlayOutcome primary;
        std::vector<OverlayOutcome> extras;
        // Tag, index of the extra monitor, region, colour. The index is none when the region comes
        // from the primary, which beats a region from an extra. Among extras the later region
        // wins: with regions at 0 and 2, the answer is 2.
        Decision expected;
    } cases[] = {
        {none, {}, {}},
        {region, {OverlayOutcome::cancel()}, {D::Cancel}},
        {region, {OverlayOutcome::of_color(9)}, {D::Color, std::nullopt, {}, 9}},
        {region, {other}, {D::Region, std::nullopt, {1, 2, 3, 4}}},
        {none, {other, none, region}, {D::Region, 2, {1, 2, 3, 4}}},
        {none, {other}, {D::Region, 0, {5, 6, 7, 8}}},
        {OverlayOutcome::cancel(), {none}, {D::Cancel}},
    };
    for (const Case& c : cases) EXPECT_EQ(combine_outcomes(c.primary, c.extras), c.expected);
}

TEST(Texts, HexHintsAndLabels) {
    EXPECT_EQ(hex_color(30, 144, 255), "#1E90FF");
    OverlayState state(shot({}, 2880, 1620), CaptureKind::Image);
    // The picture keeps its 2880 x 1620 pixels while the monitor becomes 1920 x 1080 points, the
    // relation that a scale of 1.5 stands for.
    state.shot.width = 1920;
    state.shot.height = 1080;
    state.shot.scale = 1.5f;
    EXPECT_EQ(hint_text(state),
              "Image capture  \u00B7  drag to select  \u00B7  click a window  \u00B7  Enter = full screen  \u00B7  Esc = cancel");
    // 100 x 50 points times 1.5 are 150 x 75 pixels.
    EXPECT_EQ(size_label(state, {0, 0, 100, 50}), "150 \u00D7 75");
    EXPECT_EQ(monitor_text(state), "2880 \u00D7 1620");
    // The shot lies at 1920, 0, so its name is that of the second entry. With more than one screen
    // the hint also says "this screen" where it said "full screen" before.
    state.screens = {{"DP-1", 0, 0, 100, 100}, {"HDMI-1", 1920, 0, 1920, 1080}};
    EXPECT_EQ(monitor_text(state), "HDMI-1  \u00B7  2880 \u00D7 1620");
    EXPECT_NE(hint_text(state).find("Enter = this screen"), std::string::npos);
    state.screen_pick = true;
    EXPECT_EQ(hint_text(state), "Screen capture  \u00B7  click a screen to capture it  \u00B7  Esc = cancel");
    OverlayState colour(shot(), CaptureKind::Color);
    EXPECT_EQ(hint_text(colour), "Pick a color  \u00B7  click to copy its hex code  \u00B7  Esc = cancel");

    RgbaImage picture = RgbaImage::filled(900, 500);
    std::uint8_t* p = picture.at(812, 430);
    p[0] = 30, p[1] = 144, p[2] = 255;
    EXPECT_EQ(magnifier_label(picture, 812, 430), "#1E90FF   812, 430");
}

// A picture of distinct colours (no two channels alike where it matters: red
// must stay red) and the same picture as the server sends it, with noise in
// the unused byte.
struct TwoOrders {
    RgbaImage rgba;
    BgrxImage bgrx;
};

TwoOrders coloured(std::uint32_t w, std::uint32_t h) {
    TwoOrders out{RgbaImage::filled(w, h), {}};
    auto bytes = std::make_shared<std::vector<std::uint8_t>>(std::size_t(w) * h * 4);
    // A fixed start gives the same picture on each run; the multiplication below wraps at 32 bits,
    // which is well defined for unsigned values.
    std::uint32_t seed = 99;
    for (std::uint32_t y = 0; y < h; ++y)
        for (std::uint32_t x = 0; x < w; ++x) {
            seed = seed * 1664525u + 1013904223u;
            const std::uint8_t r = std::uint8_t(seed >> 24), g = std::uint8_t(seed >> 16), b = std::uint8_t(seed >> 8);
            std::uint8_t* p = out.rgba.at(x, y);
            p[0] = r, p[1] = g, p[2] = b, p[3] = 255;
            std::uint8_t* q = bytes->data() + (std::size_t(y) * w + x) * 4;
            // The fourth byte gets the low bits as noise, so code that mistakes it for alpha shows
            // up as a wrong colour.
            q[0] = b, q[1] = g, q[2] = r, q[3] = std::uint8_t(seed);
        }
    // Known colours for the first five pixels of the top row, so the picture must be at least 5
    // wide. Swapping red and blue would turn the first into the third.
    const std::uint8_t pure[][3] = {{255, 0, 0}, {0, 255, 0}, {0, 0, 255}, {30, 144, 255}, {1, 2, 3}};
    for (std::uint32_t i = 0; i < 5; ++i) {
        std::uint8_t* p = out.rgba.at(i, 0);
        std::uint8_t* q = bytes->data() + std::size_t(i) * 4;
        p[0] = q[2] = pure[i][0], p[1] = q[1] = pure[i][1], p[2] = q[0] = pure[i][2];
    }
    // The stride is in bytes, 4 for each pixel with no padding: 160 for a picture 40 wide.
    out.bgrx.width = w, out.bgrx.height = h, out.bgrx.stride = std::size_t(w) * 4;
    // Points at the bytes but shares ownership of the vector, which therefore lives as long as the
    // image does.
    out.bgrx.bytes = std::shared_ptr<const std::uint8_t>(bytes, bytes->data());
    return out;
}

// On the frozen frame as the server sent it, the colour picked and the
// magnifier's label are those of the same picture in RGBA, pixel by pixel.
TEST(FrozenFrame, PickedColoursAndMagnifierLabelsReadTheServersOrder) {
    const TwoOrders picture = coloured(40, 30);
    const struct {
        std::uint32_t x, y;
        const char* hex;  // where it is known beforehand
    } pixels[] = {{0, 0, "#FF0000"}, {1, 0, "#00FF00"}, {2, 0, "#0000FF"}, {3, 0, "#1E90FF"}, {4, 0, "#010203"},
                  {39, 29, nullptr},  {17, 11, nullptr},   {0, 29, nullptr},    {39, 0, nullptr}};
    for (const auto& px : pixels) {
        SCOPED_TRACE(testing::Message() << "pixel " << px.x << ", " << px.y);
        const std::uint8_t* want = picture.rgba.at(px.x, px.y);
        const std::string hex = hex_color(want[0], want[1], want[2]);
        if (px.hex) {
            EXPECT_EQ(hex, px.hex);
        }
        EXPECT_EQ(magnifier_label(picture.bgrx.view(), px.x, px.y), magnifier_label(picture.rgba, px.x, px.y));

        capture::MonitorShot s = shot({}, 40, 30);
        s.image = picture.bgrx;
        OverlayState state(std::move(s), CaptureKind::Color);
        RecordingClipboard board;
        // Half a point in aims at the middle of the pixel, away from the border with its
        // neighbours.
        OverlayInput in = hovering(float(px.x) + 0.5f, float(px.y) + 0.5f);
        in.primary_released = true;
        const OverlayFrame frame = overlay_step(state, in, board.copy());
        EXPECT_EQ(board.texts, std::vector<std::string>{hex});
        ASSERT_TRUE(state.copied);
        // Red is in the lowest byte and the alpha is always ff, not the noise byte: #1E90FF must
        // give 0xffff901e.
        EXPECT_EQ(state.copied->rgba, want[0] | want[1] << 8 | want[2] << 16 | 0xff000000u);
        ASSERT_TRUE(frame.loupe);
        EXPECT_EQ(frame.loupe->label, "Copied " + hex);
    }
}

TEST(Magnifier, BoxFollowsThePointerAndFlipsNearEdges) {
    OverlayState state(shot({}, 1000, 800), CaptureKind::Image);
    const Vec2 end{1000, 800};
    // Normally the box sits 24 right of and below the pointer. Where it would not fit it goes 174
    // to the left or 204 up, each axis on its own: 900, 500 flips only x, to 726, and keeps y at
    // 524.
    EXPECT_EQ(magnifier_box(state, {100, 100}, {100, 100}, end)->box, (Vec2{124, 124}));
    EXPECT_EQ(magnifier_box(state, {999, 799}, {999, 799}, end)->box, (Vec2{825, 595}));
    EXPECT_EQ(magnifier_box(state, {900, 500}, {900, 500}, end)->box, (Vec2{726, 524}));
    EXPECT_FALSE(magnifier_box(state, {1000, 10}, {1000, 10}, end));  // p.x on the right edge
    // Left of the monitor there is no box either, though the second point lies inside.
    EXPECT_FALSE(magnifier_box(state, {-0.5f, 10}, {0, 10}, end));
}

TEST(Outline, PhaseAndCornerRadius) {
    EXPECT_EQ(outline_phase(false, 7.0), 0.0);
    EXPECT_NEAR(outline_phase(true, 4.5), 0.5, 1e-9);
    // A time below zero must not give a negative phase: the answer is 0.5, not -0.5.
    EXPECT_NEAR(outline_phase(true, -1.5), 0.5, 1e-9);
}

}  // namespace
}  // namespace kivo::overlay
