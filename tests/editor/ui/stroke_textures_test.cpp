// Many long strokes on the canvas are drawn by a few threads, within a budget
// of pixels for their textures, and every one of them shows; a stroke that goes
// away gives up its drawing, and opening the picture again starts no more threads.

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <filesystem>
#include <fstream>
#include <set>
#include <thread>

#include "canvas_harness.hpp"
#include "editor/model/geometry.hpp"
#include "editor/stroke_drawings.hpp"
#include "editor/ui/canvas_textures.hpp"

namespace kivo::editor {
namespace {

using namespace testing;
namespace fs = std::filesystem;

constexpr std::size_t kStrokes = 24;
constexpr auto kPatience = std::chrono::minutes(2);

// The threads of this process that draw strokes, by the name they run under.
std::size_t stroke_threads() {
    std::size_t n = 0;
    for (const auto& task : fs::directory_iterator("/proc/self/task")) {
        std::string name;
        std::getline(std::ifstream(task.path() / "comm"), name);
        n += name == "long stroke";
    }
    return n;
}

// A pen of just too many points to be drawn as segments, wandering 3 pixels
// a step over 40..1560 x 40..1160, each from its own start.
Annotation long_pen(std::uint32_t seed) {
    std::vector<P> points(kLongStrokePoints + 1);
    float x = 100 + float(seed * 61 % 1400), y = 100 + float(seed * 37 % 1000), angle = float(seed);
    for (P& p : points) {
        seed = seed * 1664525u + 1013904223u;
        angle += (float(seed >> 8) / float(1u << 24) - 0.5f) * 0.6f;
        x += 3 * std::cos(angle), y += 3 * std::sin(angle);
        if (x < 40 || x > 1560) angle = 3.14159265f - angle, x = std::clamp(x, 40.0f, 1560.0f);
        if (y < 40 || y > 1160) angle = -angle, y = std::clamp(y, 40.0f, 1160.0f);
        p = {x, y};
    }
    return mark(Kind::Pen{std::move(points)}, {200, 0, 200, 255}, 3);
}

std::vector<Annotation> long_pens() {
    std::vector<Annotation> out;
    for (std::uint32_t i = 0; i < kStrokes; ++i) out.push_back(long_pen(i + 1));
    return out;
}

// Frames until `done` holds (or patience runs out); whether it did.
bool frames_until(CanvasHarness& c, const std::function<bool()>& done) {
    const auto give_up = std::chrono::steady_clock::now() + kPatience;
    while (!done()) {
        if (std::chrono::steady_clock::now() > give_up) return false;
        c.frame();
        std::this_thread::yield();
    }
    return true;
}

bool nothing_pending() {
    const auto give_up = std::chrono::steady_clock::now() + kPatience;
    while (stroke_drawings_pending() > 0) {
        if (std::chrono::steady_clock::now() > give_up) return false;
        std::this_thread::yield();
    }
    return true;
}

TEST(StrokeTextures, ManyLongStrokesAreDrawnByAFewThreadsWithinTheBudgetAndEveryOneShows) {
    CanvasHarness c(RgbaImage::filled(1600, 1200, 0xFFFFFFFF), 0.5f);
    StrokeTextures& t = canvas_textures(c.e).strokes;
    // At this zoom each stroke covers about 450,000 screen pixels: together ten times this.
    t.budget_pixels = 1'000'000;
    c.e.annotations = long_pens();
    c.frame();
    EXPECT_LE(stroke_threads(), kStrokeDrawingThreads);
    ASSERT_TRUE(frames_until(c, [&] { return !strokes_busy(t); }));
    EXPECT_LE(stroke_threads(), kStrokeDrawingThreads);

    ASSERT_EQ(t.strokes.size(), kStrokes);
    double pixels = 0;
    for (const auto& s : t.strokes) {
        ASSERT_TRUE(s->texture.valid()) << "a stroke over the budget vanished";
        EXPECT_FALSE(s->area) << "a stroke that fits one picture was drawn in part";
        EXPECT_GT(s->texture.size().x * s->texture.size().y, 64 * 64 - 1) << "drawn too small to see";
        pixels += double(s->texture.size().x) * s->texture.size().y;
    }
    EXPECT_LE(pixels, double(t.budget_pixels));
}

const P* points_of(const Annotation& a) { return a.kind.get<Kind::Pen>()->pts.data(); }

// Drawings that end together land over several frames, a budget of bytes a
// frame; what the canvas keeps of the marks to tell a change holds the marks'
// own points, never copies of them, and still tells a stroke moved.
TEST(StrokeTextures, DrawingsEndedTogetherLandOverFramesAndTheCanvasCopiesNoPoints) {
    CanvasHarness c(RgbaImage::filled(1600, 1200, 0xFFFFFFFF), 0.5f);
    CanvasTextures& canvas = canvas_textures(c.e);
    StrokeTextures& t = canvas.strokes;
    t.landing_bytes = 1;  // one drawing a frame
    c.e.annotations = long_pens();
    ASSERT_TRUE(frames_until(c, [&] { return t.drawings == int(kStrokes); }));
    ASSERT_TRUE(nothing_pending());
    const auto landed = [&] {
        return std::size_t(std::ranges::count_if(t.strokes, [](const auto& s) { return s->texture.valid(); }));
    };
    for (std::size_t frame = 1; frame <= 3; ++frame) {
        c.frame();
        EXPECT_EQ(landed(), frame) << "drawings landed in one frame";
    }
    ASSERT_TRUE(frames_until(c, [&] { return !strokes_busy(t); }));
    EXPECT_EQ(landed(), kStrokes);

    ASSERT_EQ(canvas.below.marks.size(), kStrokes);
    for (std::size_t i = 0; i < kStrokes; ++i) {
        EXPECT_EQ(points_of(canvas.below.marks[i]), points_of(c.e.annotations[i])) << "the still layer copied mark " << i;
        EXPECT_EQ(points_of(t.strokes[i]->mark), points_of(c.e.annotations[i])) << "the stroke's texture copied mark " << i;
    }
    // Moved in place, a stroke is drawn again where it went.
    const int redraws = canvas.below.redraws, drawings = t.drawings;
    model::translate(c.e.annotations[5], 40, 0);
    c.frame();
    EXPECT_GT(canvas.below.redraws, redraws) << "the moved stroke was taken for the one drawn";
    EXPECT_EQ(t.drawings, drawings + 1);
    EXPECT_EQ(points_of(canvas.below.marks[5]), points_of(c.e.annotations[5]));
}

double pixels_drawn(const shell::RecordingTextures& textures) {
    double n = 0;
    for (const shell::TextureDrawing& d : textures.drawings()) n += d.pixels;
    return n;
}

// The textures the renderer last drew into `target`, from its last drawing afresh on.
std::set<ImTextureID> shown_in(const shell::RecordingTextures& textures, ImTextureID target) {
    std::set<ImTextureID> shown;
    for (const shell::TextureDrawing& d : textures.drawings()) {
        if (d.target != reinterpret_cast<std::uintptr_t>(target)) continue;
        if (!d.over) shown.clear();
        shown.insert(d.sampled.begin(), d.sampled.end());
    }
    return shown;
}

// Drawings landing one after another would each have every stroke landed so
// far drawn again into the canvas's still texture, each stretched over the
// view: a frame draws no more than the layer's pixels a frame (and one step
// past them), the drawing spread over frames, and once all have landed the
// texture shown holds every stroke.
TEST(StrokeTextures, LandingStrokesAreDrawnIntoTheStillPartWithinAFramesPixels) {
    CanvasHarness c(RgbaImage::filled(1600, 1200, 0xFFFFFFFF), 0.5f, ImVec2(1000, 800));
    CanvasTextures& canvas = canvas_textures(c.e);
    constexpr double kView = 800.0 * 600;  // the picture on screen: no step covers more
    canvas.still_pixels = std::uint64_t(4 * kView);
    c.e.annotations = long_pens();
    const auto give_up = std::chrono::steady_clock::now() + kPatience;
    double most = 0, before = pixels_drawn(c.h.textures());
    for (bool quiet = false; !quiet || strokes_busy(canvas.strokes) || canvas.below.building;) {
        ASSERT_LT(std::chrono::steady_clock::now(), give_up);
        c.frame();
        const double drawn = pixels_drawn(c.h.textures());
        most = std::max(most, drawn - before);
        quiet = drawn == before;
        before = drawn;
        std::this_thread::yield();
    }
    EXPECT_LE(most, canvas.still_pixels + kView);
    EXPECT_TRUE(std::ranges::any_of(c.h.textures().drawings(), [](const auto& d) { return d.over; }))
        << "no drawing was spread over frames";

    const std::set<ImTextureID> shown = shown_in(c.h.textures(), canvas.below.texture.id());
    ASSERT_EQ(canvas.strokes.strokes.size(), kStrokes);
    for (const auto& s : canvas.strokes.strokes) {
        ASSERT_TRUE(s->texture.valid());
        EXPECT_TRUE(shown.contains(s->texture.id())) << "a landed stroke is missing from the canvas";
    }
}

// The part of the picture in the canvas's view, in picture pixels.
model::Box shown(const CanvasHarness& c) {
    const ImRect r = canvas_child()->InnerClipRect;
    const ImVec2 o{c.e.canvas_origin.x, c.e.canvas_origin.y};
    return {(r.Min.x - o.x) / c.e.zoom, (r.Min.y - o.y) / c.e.zoom, (r.Max.x - o.x) / c.e.zoom,
            (r.Max.y - o.y) / c.e.zoom};
}

// A stroke reaching far past the picture, zoomed in so far that even its part
// on the picture would not fit one texture, is drawn at the zoom for what is
// in view and round it: a short pan draws nothing again, a longer one or a
// turn of the stroke draws what is in view then.
TEST(StrokeTextures, AStrokeTooLargeForOnePictureIsDrawnAtTheZoomForWhatIsInView) {
    CanvasHarness c(solid(1600, 1200, {255, 255, 255, 255}), 8.0f);
    const StrokeTextures& t = canvas_textures(c.e).strokes;
    c.e.annotations = {far_lines_pen({40, 800, 1560}, 1)};
    const auto drawn_for_view = [&](const std::string& when) {
        c.frame();
        ASSERT_TRUE(frames_until(c, [&] { return !strokes_busy(t); })) << when;
        ASSERT_EQ(t.strokes.size(), 1u);
        const StrokeTexture& s = *t.strokes[0];
        ASSERT_TRUE(s.texture.valid()) << when;
        EXPECT_NEAR(s.texture.size().x / (s.box.max_x - s.box.min_x), c.e.zoom, 0.05f) << when << ": stretched";
        EXPECT_NEAR(s.texture.size().y / (s.box.max_y - s.box.min_y), c.e.zoom, 0.05f) << when << ": stretched";
        // Whatever of the stroke is in view, in its unturned frame, lies on its drawing.
        const Annotation& pen = c.e.annotations[0];
        const model::Box v = shown(c), stroke = model::bounds(pen);
        for (const P corner : {P{v.min_x, v.min_y}, P{v.max_x, v.min_y}, P{v.max_x, v.max_y}, P{v.min_x, v.max_y}}) {
            const P q = model::rotate_about(corner, model::centre(pen), -pen.rotation);
            const P on{std::clamp(q.x, stroke.min_x, stroke.max_x), std::clamp(q.y, stroke.min_y, stroke.max_y)};
            EXPECT_TRUE(on.x >= s.box.min_x && on.x <= s.box.max_x && on.y >= s.box.min_y && on.y <= s.box.max_y)
                << when << ": (" << q.x << ", " << q.y << ") in view is not drawn";
        }
    };
    drawn_for_view("at first");
    const int drawings = t.drawings;
    ImGui::SetScrollX(canvas_child(), 80);  // 10 picture pixels
    drawn_for_view("after a short pan");
    EXPECT_EQ(t.drawings, drawings) << "a short pan drew the stroke again";
    ImGui::SetScrollX(canvas_child(), 800 * 8 - 400);
    drawn_for_view("after a long pan");
    EXPECT_GT(t.drawings, drawings);
    c.e.annotations[0].rotation = 0.3f;
    drawn_for_view("turned");
}

TEST(StrokeTextures, AStrokeGoneGivesUpItsDrawingAndOpeningAgainStacksNoThreads) {
    const std::vector<Annotation> pens = long_pens();
    ASSERT_TRUE(nothing_pending());
    for (int opening = 0; opening < 3; ++opening) {
        CanvasHarness c(RgbaImage::filled(1600, 1200, 0xFFFFFFFF), 1.0f);
        c.e.annotations = pens;
        c.frame();
        EXPECT_LE(stroke_threads(), kStrokeDrawingThreads) << "opening " << opening;
        if (opening == 0) {
            // Removed while drawn: what waited leaves the queue at once, what runs stops.
            c.e.annotations.clear();
            c.frame();
            EXPECT_LE(stroke_drawings_pending(), kStrokeDrawingThreads);
            EXPECT_TRUE(nothing_pending());
        }
    }  // the canvas closed with its picture: every drawing given up
    EXPECT_LE(stroke_drawings_pending(), kStrokeDrawingThreads);
    EXPECT_TRUE(nothing_pending());
    EXPECT_LE(stroke_threads(), kStrokeDrawingThreads);
}

}  // namespace
}  // namespace kivo::editor
