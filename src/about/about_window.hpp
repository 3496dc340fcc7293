#pragma once
// The About window: what Kivo is, its version, a newer one when known, what
// it is built with and whose fonts it carries.

#include <array>
#include <optional>
#include <string>
#include <string_view>

#include <imgui.h>

namespace kivo::shell {
class Gui;
}

namespace kivo::app {

inline constexpr std::string_view kAboutTitle = "About Kivo";
inline constexpr std::string_view kTagline =
    "Capture anything on your screen, mark it up, and share it — in seconds.";
inline constexpr std::string_view kFeatureLine =
    "Screenshots, scrolling captures, screen recordings (MP4/GIF), annotation and OCR, in one native app.";
inline constexpr std::array<std::string_view, 2> kBuiltWith{
    "C++23 · Dear ImGui 1.86 · GLFW · OpenGL · GTK for dialogs · Ayatana AppIndicator for the tray",
    "Xlib and XCB for screen capture · cairo · FreeType · our own MP4 muxer · giflib with NeuQuant · "
    "Lanczos resampling · libpng · libjpeg · libwebp · libtiff",
};
inline constexpr std::string_view kCodecNote = "MP4 video is encoded with x264 and decoded with libavcodec.";

struct Credit {
    std::string_view item, credit;
};
inline constexpr std::array<Credit, 4> kCredits{{
    {"Interface font", "Ubuntu · Ubuntu Font Licence 1.0"},
    {"Hebrew text", "Noto Sans Hebrew · SIL OFL 1.1"},
    {"Icons", "Material Symbols Rounded by Google · Apache 2.0"},
    {"Key symbols", "Noto Sans Symbols and Symbols 2 · SIL OFL 1.1"},
}};

std::string version_line();  // "Version 0.4.15"
// "Kivo 0.5.0 is available — download"
std::string newer_version_link(std::string_view version);

struct AboutFrame {
    bool close = false;
    bool open_download = false;
    std::optional<ImVec2> link_centre;  // where the link was drawn, when it was
};

// One frame of the window; `newer_version` is the version the update check found.
AboutFrame about_window(shell::Gui& gui, std::optional<std::string_view> newer_version);
// Its insides alone at the cursor.
void about_window_body(shell::Gui& gui, std::optional<std::string_view> newer_version, AboutFrame& frame);

}  // namespace kivo::app
