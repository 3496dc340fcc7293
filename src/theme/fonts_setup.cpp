#include "theme/fonts_setup.hpp"

#include "fonts/builtin_fonts.hpp"
#include "shell/fonts.hpp"
#include "theme/style.hpp"

namespace kivo::theme {

namespace {

using fonts::FontFile;

struct Registration {
    const char* name;
    FontFile file;
};

constexpr Registration kFontFiles[] = {
    {"ubuntu", FontFile::UbuntuRegular}, {"medium", FontFile::UbuntuMedium},
    {"bold", FontFile::UbuntuBold},      {"icons", FontFile::IconsRounded},
    {"hebrew", FontFile::NotoSansHebrew}, {"keys-a", FontFile::SymbolsA},
    {"keys-b", FontFile::SymbolsB},
};

// Text families: (family, primary font).
constexpr std::pair<std::string_view, const char*> kTextFamilies[] = {
    {shell::Fonts::kProportional, "ubuntu"},
    {kMedium, "medium"},
    {kBold, "bold"},
    {kAnnot, "bold"},
};

}  // namespace

std::vector<std::string> font_family_chain(std::string_view primary,
                                           const std::vector<std::string>& toolkit_defaults) {
    std::vector<std::string> chain{std::string(primary), "icons", "keys-a", "keys-b", "hebrew"};
    chain.insert(chain.end(), toolkit_defaults.begin(), toolkit_defaults.end());
    return chain;
}

void register_fonts(shell::Fonts& fonts) {
    for (const auto& [name, file] : kFontFiles) fonts.add_font(name, fonts::font_bytes(file));
    // The toolkit's own lists, not the ones set here: registering again sets
    // the same families and so changes nothing.
    const std::vector<std::string> defaults{std::string(shell::Fonts::kToolkitFont)};
    for (const auto& [family, primary] : kTextFamilies)
        fonts.set_family(std::string(family), font_family_chain(primary, defaults));
    fonts.set_family(std::string(kIcons), {"icons"});
    // Monospace text keeps ImGui's own font; what it lacks (dashes in
    // window titles, arrows, Hebrew) comes from the text fonts.
    std::vector<std::string> monospace = defaults;
    for (std::string& name : font_family_chain("ubuntu", {})) monospace.push_back(std::move(name));
    fonts.set_family(std::string(shell::Fonts::kMonospace), std::move(monospace));
    // Plain text in every window is the body style.
    const TextStyleFont body = text_style(TextStyle::Body);
    fonts.set_default(std::string(body.family), body.size);
}

}  // namespace kivo::theme
