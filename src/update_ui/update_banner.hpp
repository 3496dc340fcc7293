#pragma once
// The strip at the top of the main window that tells of a newer version and
// offers it: what it shows follows from plain state each frame, and drawing
// it returns what the user asked for.

#include <optional>
#include <string>
#include <vector>

#include <imgui.h>

#include "theme/widgets.hpp"
#include "update/download.hpp"
#include "update/latest.hpp"

namespace kivo::shell {
class Gui;
}

namespace kivo::app {

// What the banner is drawn from this frame.
struct UpdateView {
    update::Latest latest;
    bool in_place = false;  // the program file can be replaced: "Update now", else "Download"
    // The download under way or done: Downloading or Ready; none before one
    // starts and after one failed.
    std::optional<update::DownloadState> download;
};

// What a press on the banner or on the Settings window's Updates row asks for.
enum class BannerAction { None, NotNow, UpdateNow, Download, CheckNow };

// One control at the banner's right end.
struct BannerControl {
    enum class Kind { Button, Progress, Spinner, Label };
    Kind kind = Kind::Button;
    std::string text;
    std::string glyph;    // a Button's icon, "" for none
    std::string tooltip;  // a Button's, "" for none
    theme::ButtonKind button = theme::ButtonKind::Primary;
    BannerAction action = BannerAction::None;
    float fill = 0;  // a Progress bar's, 0..1
    bool operator==(const BannerControl&) const = default;
};

// Whether the banner shows: a newer version is known and the user did not
// put off this very version.
bool banner_shown(const std::optional<update::Latest>& latest, const std::optional<std::string>& dismissed);

// "Kivo 0.5.0 is available".
std::string banner_headline(const update::Latest& latest);
// "{title} You have {running}.", or the second sentence alone without a title.
std::string banner_detail(const update::Latest& latest);
// "Downloading… 50%", the fraction held to 0..1.
std::string download_progress_text(float fraction);

// The controls, listed from the right edge.
std::vector<BannerControl> banner_controls(const UpdateView& view);

// The controls of the Settings window's Updates row, from the same state:
// "Check now" while no newer version is known (`offer` absent), the install
// choice while none is being fetched, and only a spinner while one is.
std::vector<BannerControl> update_row_controls(const std::optional<UpdateView>& offer);

// Where a drawn control landed, for the tests that press and look at it.
struct DrawnControl {
    BannerControl control;
    ImVec2 min, max;
};

struct BannerOutcome {
    BannerAction action = BannerAction::None;
    std::vector<DrawnControl> drawn;
};

// The height of a button among the controls.
inline constexpr float kControlHeight = 34;
// The width the controls take in a row, gaps included.
float controls_width(shell::Gui& gui, const std::vector<BannerControl>& controls);
// Draws the controls leftward from `right`, each centred on `middle`; what was
// pressed and where each landed.
BannerOutcome draw_controls(shell::Gui& gui, const std::vector<BannerControl>& controls, float right, float middle);

// The banner's height, margins included.
inline constexpr float kBannerHeight = 64;
inline constexpr float kBannerMarginX = 16;
inline constexpr float kBannerMarginY = 10;

// Draws the banner's contents inside `min`..`max` (the strip less its margins).
BannerOutcome update_banner(shell::Gui& gui, const UpdateView& view, ImVec2 min, ImVec2 max);

}  // namespace kivo::app
