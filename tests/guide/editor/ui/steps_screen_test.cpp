// The steps list and the step view on a private X screen through the real
// frame loop, as the main window lays them out. The screenshot is kept for a
// person to look at.

#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>

#include <unistd.h>

#include "core/atomic_file.hpp"
#include "core/image_codecs.hpp"
#include "guide/editor/ui/export_menu.hpp"
#include "guide/editor/ui/guide_keys.hpp"
#include "guide/editor/ui/step_view.hpp"
#include "guide/editor/ui/steps_list.hpp"
#include "guide_ui_harness.hpp"
#include "shell/app.hpp"
#include "test_support/gl_driver.hpp"
#include "test_support/private_display.hpp"
#include "test_support/snapshots.hpp"
#include "test_support/x_windows.hpp"
#include "theme/themed_gui.hpp"

namespace kivo::guide::editor {
namespace {

constexpr int kWidth = 1100, kHeight = 700;
constexpr float kListWidth = 250;
// Frames to wait for the pictures at most; they come in a few.
constexpr int kFrameCap = 3000;

std::string window_title() {
    return std::string("kivo-guide-") + ::testing::UnitTest::GetInstance()->current_test_info()->name() + "-" +
           std::to_string(::getpid());
}

// The test's own main window, kWidth x kHeight near the screen's corner.
shell::RunOptions run_options() {
    shell::RunOptions options;
    options.main_window.title = window_title();
    options.main_window.inner_size = ImVec2(kWidth, kHeight);
    options.main_window.position = ImVec2(20, 20);
    return options;
}

RgbaImage grab_window(const std::string& title) {
    return test_support::grab_window(title, test_support::Raise::First);
}

void keep_screenshot(const RgbaImage& image, const std::string& name) {
    test_support::keep_screenshot(image, std::filesystem::path(KIVO_ARTIFACTS_DIR) / "guide-editor", name);
}

// A desktop-like picture: a light window on a blue background with a dark title bar
// (colours as 0xAABBGGRR).
ShotRef desktop_picture(std::uint32_t w, std::uint32_t h, std::uint32_t window_colour) {
    RgbaImage picture = RgbaImage::filled(w, h, 0xffa0602fu);
    for (std::uint32_t y = h / 5; y < h * 4 / 5; ++y)
        for (std::uint32_t x = w / 6; x < w * 5 / 6; ++x) {
            const std::uint32_t c = y < h / 5 + 24 ? 0xff302820u : window_colour;
            std::memcpy(picture.at(x, y), &c, 4);
        }
    return *Shot::encode(picture);
}

GuideDoc scene() {
    GuideDoc doc;
    doc.title = "Printing a page";
    const auto step = [](ShotRef shot, std::string title, Action action, Marker marker) {
        GuideStep s;
        s.shot = std::move(shot);
        s.title = std::move(title);
        s.action = std::move(action);
        s.marker = marker;
        return s;
    };
    doc.steps.push_back(step(desktop_picture(1280, 800, 0xfff0f0f0u), "Open the File menu", {}, {0.2f, 0.25f}));
    doc.steps.push_back(step(desktop_picture(1280, 800, 0xffe0f0e0u),
                             "Choose Print from the list of everything the File menu offers\nthen wait", {},
                             {0.5f, 0.5f}));
    doc.steps.push_back(step(desktop_picture(800, 1200, 0xffe0e0f0u), "", Action{Action::Type{"2 copies", "Enter"}},
                             {0.7f, 0.6f}));
    doc.steps.push_back(step(desktop_picture(1920, 300, 0xfff0e0e0u), "   ", Action{Action::Key{"Ctrl+P"}},
                             {0.9f, 0.5f}));
    return doc;
}

class GuideApp final : public shell::App {
public:
    GuideApp(shell::Gui& gui, GuideEditor& e, std::function<bool(int, shell::Gui&)> step)
        : e_(e), step_(std::move(step)) {
        kivo::test::apply_theme(gui);
    }
    void ui(shell::Gui& gui) override {
        panel("list", ImVec2(0, 0), ImVec2(kListWidth, kHeight), 12, IM_COL32(21, 24, 30, 255),
              [&] { guide_steps_list(gui, e_, outcomes_); });
        panel("view", ImVec2(kListWidth, 0), ImVec2(kWidth - kListWidth, kHeight), 0, IM_COL32(14, 16, 20, 255), [&] {
            const ImVec2 at = ImGui::GetCursorScreenPos();
            const ImVec2 room = ImGui::GetContentRegionAvail();
            available = {at.x, at.y, at.x + room.x, at.y + room.y};
            guide_step_canvas(gui, e_, false);
        });
        e_.pictures.drain(gui.textures());
        handle_guide_keys(gui, e_, [] {});
        if (!step_(frame_++, gui)) gui.context().request_quit();
        gui.request_repaint();
    }

    ViewRect available;

private:
    template <typename Draw>
    static void panel(const char* name, ImVec2 at, ImVec2 size, float margin, ImU32 fill, Draw&& draw) {
        ImGui::SetNextWindowPos(at);
        ImGui::SetNextWindowSize(size);
        ImGui::PushStyleVar(ImGuiStyleVar_WindowPadding, ImVec2(margin, margin));
        ImGui::PushStyleColor(ImGuiCol_WindowBg, fill);
        ImGui::PushStyleColor(ImGuiCol_ChildBg, fill);
        ImGui::Begin(name, nullptr, ImGuiWindowFlags_NoDecoration | ImGuiWindowFlags_NoSavedSettings);
        draw();
        ImGui::End();
        ImGui::PopStyleColor(2);
        ImGui::PopStyleVar();
    }

    GuideEditor& e_;
    std::function<bool(int, shell::Gui&)> step_;
    std::vector<PanelOutcome> outcomes_;
    int frame_ = 0;
};

// The scene's editor on a private screen of the test's own: the screen of the
// test before ended with its last window.
class GuideEditorOnScreen : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(test_support::start_private_display("1920x1080x24")) << "Xvfb did not start";
        test_support::keep_gl_driver_loaded();
    }

    test_support::TempDir dir;
    GuideEditor e{Waker(), dir / "g.html", scene()};
};

TEST_F(GuideEditorOnScreen, ListAndStepView) {
    e.selected = 1;
    RgbaImage shot;
    ViewRect picture;
    GuideApp* app = nullptr;
    int ready_at = -1;
    auto ran = shell::run(run_options(), [&](shell::Gui& gui) -> std::unique_ptr<shell::App> {
        auto made = std::make_unique<GuideApp>(gui, e, [&](int n, shell::Gui&) {
            const bool ready = e.pictures.thumbnail_count() == 4 &&
                               e.pictures.picture(e.doc.steps[e.selection()].shot->hash) != nullptr;
            if (ready && ready_at < 0) ready_at = n;
            if (ready_at >= 0 && n == ready_at + 10) {
                const GuideStep& s = e.doc.steps[e.selection()];
                picture = fit_picture(picture_area(app->available), s.shot->width, s.shot->height);
                shot = grab_window(window_title());
                return false;
            }
            return n < kFrameCap;
        });
        app = made.get();
        return made;
    });
    ASSERT_TRUE(ran.has_value()) << ran.error().full();
    ASSERT_FALSE(shot.empty()) << "the pictures never arrived";
    keep_screenshot(shot, "steps-and-view");
    // The middle of the shown picture is its window's light green.
    const std::uint8_t* middle = shot.at(std::uint32_t((picture.x0 + picture.x1) / 2),
                                         std::uint32_t((picture.y0 + picture.y1) / 2) + 30);
    EXPECT_NEAR(middle[0], 0xe0, 6);
    EXPECT_NEAR(middle[1], 0xf0, 6);
    EXPECT_NEAR(middle[2], 0xe0, 6);
    // Its top-left corner is the blue background, not the placeholder.
    const std::uint8_t* corner = shot.at(std::uint32_t(picture.x0 + 12), std::uint32_t(picture.y0 + 12));
    EXPECT_NEAR(corner[0], 0x2f, 6);
    EXPECT_NEAR(corner[1], 0x60, 6);
    EXPECT_NEAR(corner[2], 0xa0, 6);
}


// The top bar's Export menu, opened, over the step view: a person checks
// that both entries read whole inside the menu, under the Export tile.
class ExportBarApp final : public shell::App {
public:
    ExportBarApp(shell::Gui& gui, GuideEditor& e, std::function<bool(int)> step) : e_(e), step_(std::move(step)) {
        kivo::test::apply_theme(gui);
    }
    void ui(shell::Gui& gui) override {
        ImGui::SetNextWindowPos(ImVec2(0, 0));
        ImGui::SetNextWindowSize(ImVec2(kWidth, kHeight));
        ImGui::PushStyleColor(ImGuiCol_WindowBg, IM_COL32(14, 16, 20, 255));
        ImGui::Begin("bar", nullptr, ImGuiWindowFlags_NoDecoration | ImGuiWindowFlags_NoSavedSettings);
        // As a click on Export would, a few frames in (fonts are built by then).
        if (frame_ == 3) ImGui::OpenPopup("guide-export-menu");
        std::optional<ExportQuestion> asked;
        guide_export_menu(gui, e_, slot_, asked);
        menu_open = ImGui::IsPopupOpen("guide-export-menu");
        ImGui::End();
        ImGui::PopStyleColor();
        if (!step_(frame_++)) gui.context().request_quit();
        gui.request_repaint();
    }
    bool menu_open = false;

private:
    GuideEditor& e_;
    std::function<bool(int)> step_;
    PanelOutcome slot_;
    int frame_ = 0;
};

TEST_F(GuideEditorOnScreen, ExportMenu) {
    RgbaImage shot;
    ExportBarApp* app = nullptr;
    auto ran = shell::run(run_options(), [&](shell::Gui& gui) -> std::unique_ptr<shell::App> {
        auto made = std::make_unique<ExportBarApp>(gui, e, [&](int n) {
            if (n == 12 && app->menu_open) {
                shot = grab_window(window_title());
                return false;
            }
            return n < 12;
        });
        app = made.get();
        return made;
    });
    ASSERT_TRUE(ran.has_value()) << ran.error().full();
    ASSERT_FALSE(shot.empty()) << "the menu did not open";
    keep_screenshot(shot, "export-menu");
    // The menu's fill differs from the bar's background under the Export tile.
    const std::uint8_t* in_menu = shot.at(60, 110);
    EXPECT_FALSE(in_menu[0] == 14 && in_menu[1] == 16 && in_menu[2] == 20);
}

}  // namespace
}  // namespace kivo::guide::editor
