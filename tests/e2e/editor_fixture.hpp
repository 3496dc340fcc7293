#pragma once
// The fixture of the picture editor's end-to-end tests: kivo opened on a
// bordered picture that the test finds on the screen, the saved capture and
// its project read back, and the side panel's tools chosen by their keys.

#include <filesystem>
#include <optional>
#include <string>

#include "core/image.hpp"
#include "editor/model/project.hpp"
#include "editor_screen.hpp"
#include "kivo_fixture.hpp"

namespace kivo::e2e {

// Long enough for a frame of a sanitizer build on a busy machine to see a key down.
inline constexpr auto kHold = std::chrono::milliseconds(400);
// How long the window and the picture on the screen must hold still after
// start-up before a test trusts where they are.
inline constexpr auto kSettle = std::chrono::milliseconds(1000);

class EditorE2eTest : public KivoTest {
protected:
    static constexpr std::uint32_t kWidth = 400, kHeight = 300;

    // The first capture: the imported fixture.
    std::optional<std::filesystem::path> imported() const;
    std::optional<editor::model::Project> project() const;
    std::optional<RgbaImage> saved_picture() const;
    // Waits until the saved project holds exactly `count` marks.
    bool saved_marks(std::size_t count);
    void save() { x11().key("s", {"Control_L"}, kHold); }

    // Starts kivo on the fixture (with `environment` entries, "NAME=value")
    // and finds the picture on the screen.
    PictureView open_fixture(const std::vector<std::string>& environment = {});
    // The side panel's top: the palette, the tool's heading and its options.
    ScreenBox tools_panel() const { return {window_.x + window_.width - 256, window_.y + 76, 256, 420}; }
    // The canvas of `window`: under the top bar, left of the side panel and
    // above the library strip.
    static ScreenBox canvas_area(const TopLevel& window) {
        return {window.x, window.y + 76, window.width - 256, window.height - 76 - 168};
    }
    // Presses a tool's key and waits until the panel shows the tool.
    void choose_tool(const std::string& key);
    // Draws two arrows with the Arrow tool, saves, and waits until the saved
    // project holds them.
    bool draw_two_arrows_and_save(const PictureView& view);

    TopLevel window_;
};

}  // namespace kivo::e2e
