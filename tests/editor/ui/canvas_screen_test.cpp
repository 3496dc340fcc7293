// The canvas on the test display through the real frame loop: what it shows
// of a picture with marks is what the compositor saves. The screenshots are
// kept for a person to look at.

#include <gtest/gtest.h>


#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <numbers>

#include <imgui_internal.h>

#include <X11/Xlib.h>
#include <unistd.h>

#include "test_support/gl_driver.hpp"
#include "test_support/private_display.hpp"
#include "test_support/snapshots.hpp"
#include "test_support/x_windows.hpp"
#include "core/atomic_file.hpp"
#include "editor/editor_fixtures.hpp"
#include "editor/render/render_picture.hpp"
#include "editor/model/geometry.hpp"
#include "editor/ui/canvas.hpp"
#include "editor/ui/canvas_harness.hpp"
#include "editor/ui/canvas_textures.hpp"
#include "shell/app.hpp"
#include "theme/fonts_setup.hpp"

namespace kivo::editor {
namespace {

using namespace testing;
using test_support::grab_window;
using test_support::raise_window;
constexpr float kPi = std::numbers::pi_v<float>;

// Each test's own window, so that tests running side by side never grab each other's.
std::string window_title() {
    return std::string("kivo-canvas-") + ::testing::UnitTest::GetInstance()->current_test_info()->name() + "-" +
           std::to_string(::getpid());
}

void warp_pointer(int x, int y) {
    Display* d = XOpenDisplay(nullptr);
    if (!d) return;
    XWarpPointer(d, None, DefaultRootWindow(d), 0, 0, 0, 0, x, y);
    XFlush(d);
    XCloseDisplay(d);
}

void keep_screenshot(const RgbaImage& image, const std::string& name) {
    test_support::keep_screenshot(image, std::filesystem::path(KIVO_ARTIFACTS_DIR) / "canvas", name);
}

// A picture with a half-transparent band, and one mark of every kind.
Editor scene(Fixture& f) {
    RgbaImage picture = gradient(520, 360);
    for (std::uint32_t y = 300; y < 360; ++y)
        for (std::uint32_t x = 0; x < 520; ++x) picture.at(x, y)[3] = 128;
    Editor e = f.make(std::move(picture));
    const auto rotated = [](Annotation a, float r) {
        a.rotation = r;
        return a;
    };
    e.annotations = {
        blur({380, 20}, {500, 80}),
        mark(Kind::Spotlight{{20, 250}, {120, 340}}),
        mark(Kind::Fill{{5, 5}, 12, {P{0, 0}, P{1, 1}}}, {40, 200, 90, 255}),
        mark(Kind::Magnify{{400, 200}, {480, 280}, 2.0f}, {255, 255, 255, 255}, 3),
        arrow({30, 30}, {200, 120}, 5),
        mark(Kind::Line{{30, 160}, {200, 160}}, {20, 90, 255, 255}, 3),
        mark(Kind::Rect{{230, 30}, {340, 100}}, {255, 180, 0, 255}, 4),
        rotated(mark(Kind::Ellipse{{230, 120}, {340, 190}}, {200, 0, 200, 200}, 4, true), 0.4f),
        mark(Kind::Pen{{{40, 200}, {60, 215}, {90, 205}, {120, 230}}}, {0, 0, 0, 255}, 3),
        mark(Kind::Highlight{{{140, 220}, {300, 220}}}, {255, 214, 0, 255}, 4),
        rotated(mark(Kind::Text{{150, 260}, "Hello שלום", 24, true}, {30, 60, 200, 255}, 3), -0.3f),
        mark(Kind::Step{{370, 130}, 7, 16}, {235, 59, 52, 255}),
        rotated(mark(Kind::Stamp{{450, 320}, 50, model::StampShape::Star}, {20, 160, 80, 255}), kPi / 6),
        rotated(image_mark(solid(40, 30, {250, 250, 250, 255}), {470, 110}), 0.2f),
    };
    return e;
}

class CanvasApp final : public shell::App {
public:
    CanvasApp(shell::Gui& gui, Editor& e, std::function<void(int, Editor&)> step) : e_(e), step_(std::move(step)) {
        theme::register_fonts(gui.fonts());
    }
    void ui(shell::Gui& gui) override {
        step_(frame_++, e_);
        ImGui::SetNextWindowPos({0, 0});
        ImGui::SetNextWindowSize(ImGui::GetIO().DisplaySize);
        ImGui::Begin("editor", nullptr, ImGuiWindowFlags_NoDecoration | ImGuiWindowFlags_NoSavedSettings);
        show_canvas(gui, e_);
        ImGui::End();
        gui.request_repaint();
    }

private:
    Editor& e_;
    std::function<void(int, Editor&)> step_;
    int frame_ = 0;
};

// Runs the canvas in a window; `step` is called at the start of every frame with its number.
void run_canvas(Editor& e, const std::function<void(int, Editor&, shell::Gui&)>& step) {
    test_support::keep_gl_driver_loaded();
    shell::RunOptions options;
    options.main_window.title = window_title();
    options.main_window.inner_size = ImVec2(760, 520);
    options.main_window.position = ImVec2(1100, 520);
    shell::Gui* gui_ptr = nullptr;
    auto ran = shell::run(options, [&](shell::Gui& gui) -> std::unique_ptr<shell::App> {
        gui_ptr = &gui;
        return std::make_unique<CanvasApp>(gui, e, [&](int n, Editor& ed) { step(n, ed, *gui_ptr); });
    });
    ASSERT_TRUE(ran.has_value()) << ran.error().full();
}

TEST(CanvasOnScreen, ShowsWhatTheCompositorSaves) {
    ASSERT_TRUE(test_support::start_private_display("1920x1080x24")) << "Xvfb did not start";
    Fixture f;
    Editor e = scene(f);
    e.fit = false;
    e.zoom = 1.0f;
    e.tool = Tool::Crop;  // no picture handles over the picture
    RgbaImage shot;
    run_canvas(e, [&](int n, Editor&, shell::Gui& gui) {
        if (n == 8) raise_window(window_title());
        if (n == 12) {
            shot = grab_window(window_title());
            gui.context().request_quit();
        }
    });
    ASSERT_FALSE(shot.empty());
    keep_screenshot(shot, "all-kinds");
    // The saved picture over the same checkerboard the canvas shows under it.
    const RgbaImage saved = render::render_picture(*e.picture, e.annotations, plain_effects());
    const int ox = int(std::lround(e.canvas_origin.x)), oy = int(std::lround(e.canvas_origin.y));
    std::size_t differ = 0, total = 0;
    for (std::uint32_t y = 0; y < saved.height; ++y) {
        for (std::uint32_t x = 0; x < saved.width; ++x) {
            const int sx = ox + int(x), sy = oy + int(y);
            if (sx < 0 || sy < 0 || sx >= int(shot.width) || sy >= int(shot.height)) continue;
            const std::uint8_t* s = saved.at(x, y);
            const bool dark = ((x / 10) + (y / 10)) % 2 == 0;
            const float back = dark ? 200.0f : 235.0f, alpha = s[3] / 255.0f;
            const std::uint8_t* q = shot.at(std::uint32_t(sx), std::uint32_t(sy));
            int worst = 0;
            for (int c = 0; c < 3; ++c)
                worst = std::max(worst, std::abs(int(q[c]) - int(std::lround(s[c] * alpha + back * (1 - alpha)))));
            ++total;
            if (worst > 40) ++differ;
        }
    }
    ASSERT_GT(total, 100000u);
    EXPECT_LT(double(differ) / double(total), 0.03) << differ << " of " << total << " pixels differ";
}

TEST(CanvasOnScreen, HandlesLabelsAndPreviewsForALook) {
    ASSERT_TRUE(test_support::start_private_display("1920x1080x24")) << "Xvfb did not start";
    Fixture f;
    Editor e = scene(f);
    e.fit = true;
    std::vector<std::pair<std::string, RgbaImage>> shots;
    run_canvas(e, [&](int n, Editor& ed, shell::Gui& gui) {
        const auto shoot = [&](const char* name) { shots.push_back({name, grab_window(window_title())}); };
        switch (n) {
            case 1: raise_window(window_title()); break;
            case 2: ed.tool = Tool::Select; ed.select_element(12); break;  // the rotated stamp
            case 8: shoot("selected-rotated-stamp"); ed.rotate_drag = RotateDrag{12, {450, 320}, 0, 0}; break;
            case 14: shoot("rotating"); ed.rotate_drag.reset(); ed.canvas_drag = CanvasDrag{4, {600, 180}, {520, 180}}; break;
            case 20: shoot("edge-drag"); ed.canvas_drag.reset(); ed.crop = std::array<P, 2>{P{50, 40}, P{300, 200}}; break;
            case 26: shoot("crop-preview"); ed.crop.reset(); ed.tool = Tool::Marquee;
                ed.area = std::array<P, 2>{P{60, 60}, P{260, 200}}; ed.area_dragging = true; break;
            case 32: shoot("marquee"); ed.area_dragging = false; ed.area.reset(); ed.toggle_eyedropper(); warp_pointer(1100 + 300, 520 + 250); break;
            case 38: shoot("eyedropper"); ed.eyedropper.reset(); ed.select_element(10); ed.editing = 10; ed.focus_text = true; break;
            case 44: shoot("editing-text"); gui.context().request_quit(); break;
            default: break;
        }
    });
    for (const auto& [name, image] : shots) {
        ASSERT_FALSE(image.empty()) << name;
        keep_screenshot(image, name);
    }
    EXPECT_EQ(shots.size(), 7u);
}

// The pixels of `a` and `b` further apart than `tolerance` in any channel.
std::size_t pixels_apart(const RgbaImage& a, const RgbaImage& b, int tolerance) {
    if (a.width != b.width || a.height != b.height) return std::size_t(-1);
    std::size_t apart = 0;
    for (std::size_t i = 0; i < a.pixels.size(); i += 4)
        for (std::size_t c = 0; c < 3; ++c)
            if (std::abs(int(a.pixels[i + c]) - int(b.pixels[i + c])) > tolerance) {
                ++apart;
                break;
            }
    return apart;
}

// The scene's arrow: below the rectangle, the ellipse, the text and more.
constexpr std::size_t kArrow = 4;

// Each state of the canvas is shot twice: shown from the texture of its still
// part, and drawn whole as every frame used to be. The two must match.
TEST(CanvasOnScreen, TheCanvasFromItsStillTextureEqualsTheCanvasDrawnWhole) {
    ASSERT_TRUE(test_support::start_private_display("1920x1080x24")) << "Xvfb did not start";
    Fixture f;
    Editor e = scene(f);
    e.fit = false;
    e.zoom = 1.0f;
    e.tool = Tool::Select;
    struct State {
        const char* name;
        std::function<void(Editor&)> enter;
    };
    const State states[] = {
        {"idle", [](Editor&) {}},
        {"mid-drag", [](Editor& ed) {
             ed.select_element(kArrow);
             ed.push_undo();
             ed.move_drag = P{100, 70};
             model::translate(ed.annotations[kArrow], 190, 80);  // under the ellipse and the step
         }},
        {"drag-ended", [](Editor& ed) {
             ed.move_drag.reset();
             ed.select_element(std::nullopt);
         }},
        {"undone", [](Editor& ed) { ed.undo(); }},
        {"selected-below-others", [](Editor& ed) { ed.select_element(kArrow); }},
        {"zoomed", [](Editor& ed) {
             ed.select_element(std::nullopt);
             ed.zoom = 1.7f;
         }},
        {"scrolled", [](Editor&) {
             ImGui::SetScrollX(canvas_child(), 140);
             ImGui::SetScrollY(canvas_child(), 90);
         }},
    };
    constexpr int kFirst = 8, kFramesPerState = 12;
    std::vector<std::pair<RgbaImage, RgbaImage>> shots(std::size(states));
    int redraws_in_drag = 0;
    run_canvas(e, [&](int n, Editor& ed, shell::Gui& gui) {
        if (n == 2) raise_window(window_title());
        if (n < kFirst) return;
        const std::size_t s = std::size_t((n - kFirst) / kFramesPerState);
        const int at = (n - kFirst) % kFramesPerState;
        if (s >= std::size(states)) {
            gui.context().request_quit();
            return;
        }
        CanvasTextures& t = canvas_textures(ed);
        const auto redraws = [&] { return t.below.redraws + t.above.redraws; };
        if (at == 0) {
            t.layers_enabled = true;
            states[s].enter(ed);
        }
        // The drag goes on for a few frames: the arrow moves, the still part stays.
        if (std::string(states[s].name) == "mid-drag" && at >= 2 && at <= 5) {
            if (at == 2) redraws_in_drag = -redraws();
            model::translate(ed.annotations[kArrow], 2, 1);
            if (at == 5) redraws_in_drag += redraws();
        }
        if (at == 7) {
            ASSERT_TRUE(t.layers_enabled) << states[s].name << ": the renderer drew the still parts";
            shots[s].first = grab_window(window_title());
            t.layers_enabled = false;
        }
        if (at == 11) shots[s].second = grab_window(window_title());
    });
    for (std::size_t s = 0; s < std::size(states); ++s) {
        const auto& [kept, whole] = shots[s];
        ASSERT_FALSE(kept.empty()) << states[s].name;
        keep_screenshot(kept, std::string("still-texture-") + states[s].name);
        const std::size_t apart = pixels_apart(kept, whole, 2);
        EXPECT_EQ(apart, 0u) << states[s].name << ": " << apart << " pixels differ";
        if (apart) keep_screenshot(whole, std::string("drawn-whole-") + states[s].name);
    }
    EXPECT_EQ(redraws_in_drag, 0) << "the drag's steps drew only the moving arrow";
}

// The pixels of `shot` in the stroke's magenta, which the gradient never has.
std::size_t magenta_pixels(const RgbaImage& shot) {
    std::size_t n = 0;
    for (std::size_t i = 0; i < shot.pixels.size(); i += 4)
        n += shot.pixels[i] > 200 && shot.pixels[i + 1] < 40 && shot.pixels[i + 2] > 200;
    return n;
}

// A pen of 300,000 points (a picture's saved marks can hold millions) shows on
// the canvas from one texture drawn off the UI thread: the frames go on while
// it is drawn, and neither the still part nor the stroke when selected hands
// its segments to the toolkit.
TEST(CanvasOnScreen, ALongPenShowsFromItsTextureWhileTheCanvasGoesOnPainting) {
    ASSERT_TRUE(test_support::start_private_display("1920x1080x24")) << "Xvfb did not start";
    Fixture f;
    Editor e = f.make(gradient(520, 360));
    std::vector<P> points(300'000);
    for (std::size_t i = 0; i < points.size(); ++i) {
        const float turn = float(i) * 0.002f, r = 40 + float(i % 1000) * 0.12f;
        points[i] = {260 + r * std::cos(turn), 180 + r * 0.8f * std::sin(turn)};
    }
    e.annotations = {mark(Kind::Pen{std::move(points)}, {255, 0, 255, 255}, 3)};
    e.fit = false;
    e.zoom = 1.0f;
    e.tool = Tool::Crop;
    const auto give_up = std::chrono::steady_clock::now() + std::chrono::minutes(2);
    int first_seen = -1, vertices_still = -1, vertices_selected = -1;
    RgbaImage shown, selected;
    run_canvas(e, [&](int n, Editor& ed, shell::Gui& gui) {
        if (n == 2) raise_window(window_title());
        if (std::chrono::steady_clock::now() > give_up) gui.context().request_quit();
        if (n < 4) return;
        if (first_seen < 0 && n % 4 == 0) {
            RgbaImage shot = grab_window(window_title());
            if (magenta_pixels(shot) > 2000) {
                first_seen = n;
                shown = std::move(shot);
                vertices_still = canvas_textures(ed).below.list ? canvas_textures(ed).below.list->VtxBuffer.Size : -1;
                ed.tool = Tool::Select;
                ed.select_element(0);
            }
        }
        if (first_seen >= 0 && n == first_seen + 6) {
            vertices_selected = canvas_child()->DrawList->VtxBuffer.Size;
            selected = grab_window(window_title());
            gui.context().request_quit();
        }
    });
    ASSERT_GT(first_seen, 0) << "the stroke never showed";
    keep_screenshot(shown, "long-pen");
    EXPECT_GT(canvas_textures(e).strokes.drawings, 0);
    EXPECT_GE(vertices_still, 0);
    EXPECT_LT(vertices_still, 5000) << "the still part was drawn segment by segment";
    EXPECT_LT(vertices_selected, 20000) << "the selected stroke was drawn segment by segment";
    EXPECT_GT(magenta_pixels(selected), 2000) << "the stroke went when selected";
}

// How a vertical magenta line on white crosses the row `y` of `shot` near
// the column `x`: its ink summed across the row (its width in pixels), the
// pixels with some ink, and the most ink one has.
struct Crossing {
    double width = 0;
    int inked = 0;
    double peak = 0;
};

Crossing crossing(const RgbaImage& shot, int x, int y) {
    Crossing out;
    for (int sx = x - 40; sx <= x + 40; ++sx) {
        const double ink = (255 - shot.at(std::uint32_t(sx), std::uint32_t(y))[1]) / 255.0;
        out.width += ink;
        out.inked += ink > 0.15;
        out.peak = std::max(out.peak, ink);
    }
    return out;
}

// A long pen whose lines reach 50,000 pixels past the picture is drawn for
// what shows of it at the zoom: each line it draws across the view is its
// width times the zoom wide and solid, not a smear; zoomed in so far that
// even the picture would not fit one texture, and panned, likewise.
TEST(CanvasOnScreen, ALongPenReachingFarPastThePictureKeepsItsWidth) {
    struct Case {
        const char* name;
        std::uint32_t width, height;
        float zoom, line_width;
        std::vector<float> lines;
        float scroll_x;  // screen pixels, once the first drawing shows
        float row;       // the picture row the lines are measured on
    };
    const Case cases[] = {
        {"beyond-the-picture", 520, 360, 1.0f, 3, {130, 260, 390}, 0, 180},
        {"zoomed-in-and-panned", 1600, 1200, 8.0f, 1, {40, 800, 1560}, 800 * 8 - 380, 30},
    };
    for (const Case& k : cases) {
        // The server ends with the window of each case.
        ASSERT_TRUE(test_support::start_private_display("1920x1080x24")) << "Xvfb did not start";
        Fixture f;
        Editor e = f.make(solid(k.width, k.height, {255, 255, 255, 255}));
        e.annotations = {far_lines_pen(k.lines, k.line_width)};
        e.fit = false;
        e.zoom = k.zoom;
        e.tool = Tool::Crop;
        const auto give_up = std::chrono::steady_clock::now() + std::chrono::minutes(2);
        int quiet = 0;
        bool panned = k.scroll_x == 0;
        RgbaImage shot;
        run_canvas(e, [&](int n, Editor& ed, shell::Gui& gui) {
            if (n == 2) raise_window(window_title());
            if (std::chrono::steady_clock::now() > give_up) gui.context().request_quit();
            if (n < 4) return;
            const CanvasTextures& t = canvas_textures(ed);
            const bool idle = !strokes_busy(t.strokes) && !t.below.building && !tiles_filling(ed);
            quiet = idle ? quiet + 1 : 0;
            if (quiet < 3) return;
            if (!panned) {
                ImGui::SetScrollX(canvas_child(), k.scroll_x);
                panned = true;
                quiet = 0;
                return;
            }
            shot = grab_window(window_title());
            gui.context().request_quit();
        });
        ASSERT_FALSE(shot.empty()) << k.name << ": the stroke's drawing never ended";
        keep_screenshot(shot, std::string("far-pen-") + k.name);
        const double want = k.line_width * k.zoom;
        const int y = int(std::lround(e.canvas_origin.y + k.row * k.zoom));
        int measured = 0;
        for (const float line : k.lines) {
            const int x = int(std::lround(e.canvas_origin.x + line * k.zoom));
            if (x < 40 || x + 40 >= 700) continue;  // out of view
            ++measured;
            const Crossing c = crossing(shot, x, y);
            EXPECT_NEAR(c.width, want, 1.0) << k.name << ": the line at " << line;
            EXPECT_LE(c.inked, want + 3) << k.name << ": the line at " << line << " is smeared";
            EXPECT_GT(c.peak, 0.85) << k.name << ": the line at " << line << " is faint";
        }
        EXPECT_GT(measured, 0) << k.name << ": no line in view";
    }
}

}  // namespace
}  // namespace kivo::editor
