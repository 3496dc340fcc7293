#pragma once
// The built-in fonts and the font families built from them.

#include <string>
#include <string_view>
#include <vector>

namespace kivo::shell {
class Fonts;
}

namespace kivo::theme {

// Family names the drawing functions use besides ImGui's own.
inline constexpr std::string_view kMedium = "medium";
inline constexpr std::string_view kBold = "bold";
inline constexpr std::string_view kIcons = "icons";
inline constexpr std::string_view kAnnot = "annot";

// The fallback list of a text family: the primary font, then the icon and
// key-symbol fonts, the Hebrew font, then ImGui's default list.
std::vector<std::string> font_family_chain(std::string_view primary,
                                           const std::vector<std::string>& toolkit_defaults);

// Registers the seven embedded font files under their names, sets the
// families "proportional", "medium", "bold", "annot" and "icons", and makes
// the body text style the default font.
void register_fonts(shell::Fonts& fonts);

}  // namespace kivo::theme
