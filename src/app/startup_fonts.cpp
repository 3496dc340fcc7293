// The fonts registered and built before the first frame, on the shell's
// worker while the main window opens.

#include "app/app.hpp"
#include "overlay/overlay_ui.hpp"
#include "recording_ui/recording_bar_ui.hpp"
#include "shell/fonts.hpp"
#include "theme/fonts_setup.hpp"

namespace kivo::app {

namespace {

struct FontSize {
    std::string_view family;
    float size;
};

// What the main window draws with while nothing is open: the top bar, the
// home screen and the library strip with its tiles, their marks under the
// pointer included, and the title of the recognised text's window (the body
// text is the default font, built anyway). Also the player's row of
// controls: a tile opens the player with one click, and a stand-in clock of
// other widths would move the timeline under the pointer when the whole
// atlas came in. A font asked for later is drawn with a stand-in until the
// whole atlas is built again on a worker.
constexpr FontSize kMainWindowFonts[] = {
    {shell::Fonts::kProportional, 11}, {shell::Fonts::kMonospace, 14},
    {theme::kMedium, 10},   {theme::kMedium, 11},    {theme::kMedium, 12.5f}, {theme::kMedium, 13},
    {theme::kMedium, 13.5f}, {theme::kMedium, 14},
    {theme::kBold, 17},     {theme::kBold, 18},      {theme::kBold, 28},
    {theme::kIcons, 12},    {theme::kIcons, 15},     {theme::kIcons, 16},     {theme::kIcons, 17},
    {theme::kIcons, 17.4f}, {theme::kIcons, 18},     {theme::kIcons, 19},     {theme::kIcons, 22},
    {theme::kIcons, 26},    {theme::kIcons, 19.72f},
};

// What the editor adds to them when a picture opens: the tool palette's
// glyphs, the icon buttons of its bars (their glyph 0.58 of 28), its section
// labels and its status and canvas labels. Asked for only then, they would
// have the whole atlas built again on a worker beside the one in use, at the
// moment the picture, its textures and its first save are held too.
constexpr FontSize kEditorFonts[] = {
    {theme::kIcons, 23}, {theme::kIcons, 0.58f * 28}, {theme::kMedium, 10.5f}, {theme::kMedium, 12},
};

}  // namespace

std::vector<std::pair<std::string, float>> first_frame_fonts() {
    std::vector<std::pair<std::string, float>> pairs;
    for (const FontSize& font : kMainWindowFonts) pairs.emplace_back(font.family, font.size);
    // A capture soon after start finds its overlay's fonts in the first atlas too.
    for (const overlay::OverlayFont& font : overlay::kOverlayFonts) pairs.emplace_back(font.family, font.size);
    // And the first recording's bar: its time is the one font it adds.
    pairs.emplace_back(shell::Fonts::kMonospace, kBarTimeSize);
    return pairs;
}

void prepare_fonts(shell::Fonts& fonts) {
    theme::register_fonts(fonts);
    for (const FontSize& font : kMainWindowFonts) (void)fonts.font(font.family, font.size);
    // The first capture's overlay, so that it opens without an atlas rebuild.
    for (const overlay::OverlayFont& font : overlay::kOverlayFonts) (void)fonts.font(font.family, font.size);
    (void)fonts.font(shell::Fonts::kMonospace, kBarTimeSize);
    // Not in the first atlas: the editor is never the first frame.
    for (const FontSize& font : kEditorFonts) (void)fonts.font(font.family, font.size);
}

}  // namespace kivo::app
