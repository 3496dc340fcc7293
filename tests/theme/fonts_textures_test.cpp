/*
 * Checks which fonts each text family falls back on, and the two textures made at startup. The
 * font tests go from the plain list of names, through its registration with a headless GUI, to the
 * glyphs themselves: FreeType says which font file should supply a character, and the built atlas
 * must then hold it. The texture tests compare gradient pixels and look the finished handles up in
 * the GUI's store.
 */
#include <ft2build.h>
#include FT_FREETYPE_H

#include <gtest/gtest.h>

#include "fonts/builtin_fonts.hpp"
#include "shell/headless.hpp"
#include "theme/fonts_setup.hpp"
#include "theme/startup_textures.hpp"

namespace kivo::theme {
namespace {

using Chain = std::vector<std::string>;

TEST(FontFamilyChain, PrimaryThenFallbacksThenToolkitDefaults) {
    EXPECT_EQ(font_family_chain("medium", {"a", "b"}),
              (Chain{"medium", "icons", "keys-a", "keys-b", "hebrew", "a", "b"}));
    EXPECT_EQ(font_family_chain("bold", {}), (Chain{"bold", "icons", "keys-a", "keys-b", "hebrew"}));
}

TEST(RegisterFonts, SetsTheFiveFamilies) {
    shell::HeadlessGui headless;
    auto& fonts = headless.gui().fonts();
    // Copied before registering, because register_fonts replaces this family and the expected
    // chains end with what it held before.
    const Chain toolkit = fonts.family(shell::Fonts::kProportional);
    register_fonts(fonts);
    EXPECT_EQ(fonts.family(shell::Fonts::kProportional), font_family_chain("ubuntu", toolkit));
    EXPECT_EQ(fonts.family("medium"), font_family_chain("medium", toolkit));
    EXPECT_EQ(fonts.family("bold"), font_family_chain("bold", toolkit));
    EXPECT_EQ(fonts.family("annot"), fonts.family("bold"));
    // The icon family stands alone, with no text font to fall back on.
    EXPECT_EQ(fonts.family("icons"), Chain{"icons"});
    // ImGui's own monospace font first, the text fonts for what it lacks (an em dash in a label).
    Chain monospace{std::string(shell::Fonts::kToolkitFont)};
    // The list is built with no toolkit defaults, so the toolkit font stands once, in front of
    // ubuntu, icons, keys-a, keys-b and hebrew.
    for (const auto& name : font_family_chain("ubuntu", {})) monospace.push_back(name);
    EXPECT_EQ(fonts.family(shell::Fonts::kMonospace), monospace);
}

TEST(RegisterFonts, RegisteringAgainChangesNothing) {
    shell::HeadlessGui headless;
    auto& fonts = headless.gui().fonts();
    register_fonts(fonts);
    // Built here so that a pending state seen further down can only come from the second
    // registration.
    ASSERT_TRUE(fonts.build_if_needed().has_value());
    const Chain proportional = fonts.family(shell::Fonts::kProportional);
    const Chain monospace = fonts.family(shell::Fonts::kMonospace);
    register_fonts(fonts);
    EXPECT_FALSE(fonts.pending()) << "a second registration would rebuild every font";
    // This family already starts with the program's fonts by now. Had the second call taken it for
    // the toolkit's own list and put them in front again, the chain would have grown.
    EXPECT_EQ(fonts.family(shell::Fonts::kProportional), proportional);
    EXPECT_EQ(fonts.family(shell::Fonts::kMonospace), monospace);
}

// Which registered font of a chain has a character: the first that maps it.
class Faces {
public:
    Faces() { FT_Init_FreeType(&library_); }
    ~Faces() {
        // Faces go before the library: FT_Done_FreeType frees the faces still open, and closing
        // one after that would touch freed memory.
        for (auto& [name, face] : faces_) FT_Done_Face(face);
        FT_Done_FreeType(library_);
    }
    // FreeType reads a memory face in place, so the bytes must outlive the face, not just this
    // call. A failed ASSERT leaves only this function; the test goes on without that face.
    void add(const std::string& name, fonts::FontFile file) {
        auto bytes = fonts::font_bytes(file);
        FT_Face face = nullptr;
        ASSERT_EQ(FT_New_Memory_Face(library_, bytes.data(), FT_Long(bytes.size()), 0, &face), 0);
        faces_.emplace_back(name, face);
    }
    // The chain is the outer loop, so its order decides and not the order of add calls. Glyph
    // index 0 means the face lacks the character; names with no loaded face are passed over, and
    // an empty string means no font has it.
    std::string first_with(const Chain& chain, char32_t c) const {
        for (const auto& name : chain)
            for (const auto& [face_name, face] : faces_)
                if (face_name == name && FT_Get_Char_Index(face, c) != 0) return name;
        return "";
    }

private:
    FT_Library library_ = nullptr;
    std::vector<std::pair<std::string, FT_Face>> faces_;
};

TEST(RegisterFonts, MissingCharactersFallBackInChainOrder) {
    Faces faces;
    faces.add("ubuntu", fonts::FontFile::UbuntuRegular);
    faces.add("bold", fonts::FontFile::UbuntuBold);
    faces.add("icons", fonts::FontFile::IconsRounded);
    faces.add("keys-a", fonts::FontFile::SymbolsA);
    faces.add("keys-b", fonts::FontFile::SymbolsB);
    faces.add("hebrew", fonts::FontFile::NotoSansHebrew);
    // Each row also says that the earlier fonts lack the character: U+2318 from keys-b means
    // ubuntu, icons and keys-a have no glyph for it.
    const struct {
        char32_t c;
        const char* from;
    } table[] = {
        {U'A', "ubuntu"}, {U'\uE5CA', "icons"}, {U'\u2303', "keys-a"}, {U'\u238B', "keys-a"},
        {U'\u2318', "keys-b"}, {U'\u23CE', "keys-b"}, {U'\u05D0', "hebrew"}, {U'\u05B8', "hebrew"},
    };
    const Chain chain = font_family_chain("ubuntu", {});
    for (const auto& row : table) EXPECT_EQ(faces.first_with(chain, row.c), row.from) << std::hex << std::uint32_t(row.c);

    // The built atlas has every one of them in the default family and in "annot".
    shell::HeadlessGui headless;
    register_fonts(headless.gui().fonts());
    ImFont* proportional = nullptr;
    ImFont* annot = nullptr;
    // The first frame asks for the fonts; the pointers kept are those of the second, after any
    // build the request caused.
    for (int i = 0; i < 2; ++i)
        headless.frame([&](shell::Gui& gui) {
            proportional = gui.fonts().font(shell::Fonts::kProportional, 14);
            annot = gui.fonts().font("annot", 14);
        });
    ASSERT_NE(proportional, annot);
    for (const auto& row : table) {
        // The plain FindGlyph would return the fallback glyph for a missing character and hide the
        // gap; this one returns null.
        EXPECT_NE(proportional->FindGlyphNoFallback(ImWchar(row.c)), nullptr) << std::hex << std::uint32_t(row.c);
        EXPECT_NE(annot->FindGlyphNoFallback(ImWchar(row.c)), nullptr) << std::hex << std::uint32_t(row.c);
    }
    // "annot" is the bold face: the same advances as "bold".
    ImFont* bold = nullptr;
    for (int i = 0; i < 2; ++i) headless.frame([&](shell::Gui& gui) { bold = gui.fonts().font("bold", 14); });
    // Asking for bold may have rebuilt the atlas, which would leave the earlier pointer dangling,
    // so annot is fetched again.
    annot = nullptr;
    headless.frame([&](shell::Gui& gui) { annot = gui.fonts().font("annot", 14); });
    EXPECT_EQ(bold->CalcTextSizeA(14, FLT_MAX, 0, "Kivo Wm").x, annot->CalcTextSizeA(14, FLT_MAX, 0, "Kivo Wm").x);
}

TEST(StartupTextures, GradientPixels) {
    const RgbaImage gradient = gradient_picture();
    ASSERT_EQ(gradient.width, 256u);
    ASSERT_EQ(gradient.height, 1u);
    auto pixel = [&](std::uint32_t i) { return std::vector(gradient.at(i, 0), gradient.at(i, 0) + 4); };
    using Px = std::vector<std::uint8_t>;
    EXPECT_EQ(pixel(0), (Px{255, 94, 122, 255}));
    // A straight blend between the two ends, 128/255 of the way: red is 255 - 131 * 0.502 = 189.2,
    // stored as 189.
    EXPECT_EQ(pixel(128), (Px{189, 93, 189, 255}));
    EXPECT_EQ(pixel(255), (Px{124, 92, 255, 255}));
}

TEST(StartupTextures, KeptInTheStoreByName) {
    shell::HeadlessGui headless;
    auto& store = headless.gui().store();
    // Empty at first, which shows that the handles found below come from create_startup_textures.
    EXPECT_EQ(store.get<shell::TextureHandle>(shell::Id("kivo-gradient")), nullptr);
    create_startup_textures(headless.gui());
    auto* gradient = store.get<shell::TextureHandle>(shell::Id("kivo-gradient"));
    auto* logo = store.get<shell::TextureHandle>(shell::Id("kivo-logo"));
    ASSERT_TRUE(gradient && gradient->valid());
    ASSERT_TRUE(logo && logo->valid());
    EXPECT_EQ(gradient->size().x, 256);
    EXPECT_EQ(gradient->size().y, 1);
    EXPECT_EQ(logo->size().x, 128);
    EXPECT_EQ(logo->size().y, 128);
    // Just the gradient and the logo: a texture made twice would show up in this count.
    EXPECT_EQ(headless.textures().created(), 2);
}

}  // namespace
}  // namespace kivo::theme
