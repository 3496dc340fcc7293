#pragma once
// A recording bar (video or guide) drawn in a headless window of the bar's
// size, with the program's fonts and style: clicked, and looked at.

#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <functional>
#include <string>

#include "app/window_state.hpp"
#include "core/image_codecs.hpp"
#include "recording_ui/recording_bar_ui.hpp"
#include "shell/gui.hpp"
#include "shell/headless.hpp"
#include "theme/draw_raster.hpp"
#include "theme/fonts_setup.hpp"
#include "theme/style.hpp"

namespace kivo::app {

class BarDrawing : public ::testing::Test {
protected:
    // `draw` draws the bar and keeps what it returned; the derived fixture
    // calls warm_up() once its own members exist.
    explicit BarDrawing(std::function<void(shell::Gui&)> draw)
        : headless(ImVec2(kRecordingHudSize.x, kRecordingHudSize.y)), draw_(std::move(draw)) {
        theme::register_fonts(headless.gui().fonts());
        ImGuiStyle style = headless.gui().style();
        theme::apply_style(style);
        headless.gui().set_style(style);
    }

    void warm_up() {
        for (int i = 0; i < 2; ++i) frame();
    }

    ImDrawData* frame() { return headless.frame(draw_); }

    // Presses and releases at `at`: what the bar returned is that of the release frame.
    void press(ImVec2 at) { headless.click(at, draw_); }

    // The centre of the n-th button from the right edge.
    ImVec2 button(int n) {
        const float gap = headless.gui().style().ItemSpacing.x;
        const float right = kRecordingHudSize.x - 14 - float(n) * (kBarButtonSize + gap);
        return ImVec2(right - kBarButtonSize / 2, kRecordingHudSize.y / 2);
    }

    // The bar as a person sees it, kept in KIVO_SNAPSHOT_DIR when that is set.
    RgbaImage picture(const std::string& name) {
        ImDrawData* data = nullptr;
        for (int i = 0; i < 3; ++i) data = frame();
        test::DrawRaster raster(std::uint32_t(kRecordingHudSize.x), std::uint32_t(kRecordingHudSize.y), {255, 255, 255});
        raster.add_font_atlas(headless.gui().fonts().atlas());
        raster.draw(data);
        if (const char* dir = std::getenv("KIVO_SNAPSHOT_DIR")) {
            if (const auto png = encode_png(raster.canvas()))
                std::ofstream(std::string(dir) + "/" + name + ".png", std::ios::binary)
                    .write(reinterpret_cast<const char*>(png->data()), std::streamsize(png->size()));
        }
        return raster.canvas();
    }

    shell::HeadlessGui headless;

private:
    std::function<void(shell::Gui&)> draw_;
};

}  // namespace kivo::app
