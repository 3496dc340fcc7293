#pragma once
// The guide tests' desk and recording: a window of three coloured targets,
// a guide recorded over it by XTest clicks and keys, and the saved guide
// read back from the library folder.

#include <array>
#include <chrono>
#include <cstdint>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "capture_desk.hpp"
#include "core/image.hpp"
#include "guide/guide_file.hpp"
#include "kivo_fixture.hpp"

namespace kivo::e2e {

inline const std::vector<std::string> kCtrlAlt = {"Control_L", "Alt_L"};
inline const std::vector<std::string> kCtrl = {"Control_L"};

// The targets' window: grey, with three squares side by side, 20 points apart.
inline constexpr int kWindowX = 200, kWindowY = 150, kWindowW = 400, kWindowH = 240;
inline constexpr int kTargetSide = 60, kTargetGap = 20, kTargetX = 40, kTargetY = 90;
inline constexpr std::uint32_t kGreyRgba = 0xff808080u;
inline constexpr std::array<std::array<std::uint8_t, 3>, 3> kTargetColours = {
    {{230, 40, 40}, {40, 200, 60}, {50, 80, 230}}};

RgbaImage targets_picture();

// How many pixels of the box of `radius` around (x, y) have the colour; the
// pointer drawn at the click covers a corner of it at most.
int pixels_of(const RgbaImage& picture, int x, int y, int radius, const std::array<std::uint8_t, 3>& rgb);

class GuideRecordingTest : public KivoTest {
protected:
    void SetUp() override;
    void TearDown() override;

    // Starts kivo beside the targets' window.
    void start(const std::vector<std::string>& environment = {});
    // Ctrl+Alt+G, then a drag over the screen's full height from x 100 to
    // 900: the bar finds no room above or below and stands inside the region.
    void start_recording();
    // Clicks on the bar's time, then Ctrl+Alt+G: the recording ends and the
    // guide is written.
    void stop_recording();
    // Stops, then waits for the main window and the one guide page written.
    void stop_and_wait_for_page();

    // The centre of target `i` on the screen, where the targets' window is
    // now: a window manager places it by its frame.
    std::pair<int, int> target_centre(int i);

    std::optional<TopLevel> bar();
    // The bar's middle, where the counter is drawn.
    RgbaImage counter_picture();
    // Waits until the bar's counter has changed since the start: a step is in.
    bool counter_moved();

    // A key pressed as a person types it. X takes a release and a press of
    // one key in the same server millisecond for auto-repeat, which XTest
    // events sent back to back would be: the next key waits a moment.
    void type_key(const std::string& keysym, const std::vector<std::string>& modifiers = {},
                  std::chrono::milliseconds hold = std::chrono::milliseconds(150));
    // Each character of `text` as a key of its own.
    void type_text(const std::string& text);
    void click_target(int i);

    // Back to the main window: no bar, the Kivo window of the normal kind.
    std::optional<TopLevel> main_window_back();

    // The guide pages written in full, with their editable copies.
    std::vector<std::filesystem::path> pages() const;
    std::optional<guide::GuideFile> read_guide(const std::filesystem::path& page);
    static std::vector<std::string> step_titles(const guide::GuideFile& guide);
    // The one guide written has these step titles, and none of `hidden` is
    // in its page or its guide.json.
    void expect_guide(const std::vector<std::string>& titles, const std::vector<std::string>& hidden);

    std::unique_ptr<CaptureDesk> desk_;
    unsigned long targets_window_ = 0;
    RgbaImage counter_at_start_;
};

}  // namespace kivo::e2e
