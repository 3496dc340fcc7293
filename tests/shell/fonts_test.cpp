#include <gtest/gtest.h>

#include <filesystem>
#include <vector>

#include "shell/fonts.hpp"
#include "shell/headless.hpp"
#include "test_support/files.hpp"

namespace kivo::shell {
namespace {

const char* kNoto = "/usr/share/fonts/truetype/noto/NotoSans-Regular.ttf";
const char* kHebrew = "/usr/share/fonts/truetype/noto/NotoSansHebrew-Regular.ttf";
const char* kSymbols = "/usr/share/fonts/truetype/noto/NotoSansSymbols-Regular.ttf";

using test_support::read_bytes;

// What a glyph looks like, to tell which font it came from.
struct Shape {
    float advance, width, height;
    bool operator==(const Shape&) const = default;
};

std::optional<Shape> shape(ImFont* font, ImWchar c) {
    const ImFontGlyph* g = font->FindGlyphNoFallback(c);
    if (!g) return std::nullopt;
    return Shape{g->AdvanceX, g->X1 - g->X0, g->Y1 - g->Y0};
}

class FontFamilies : public ::testing::Test {
protected:
    void SetUp() override {
        for (const char* path : {kNoto, kHebrew, kSymbols})
            if (!std::filesystem::exists(path)) GTEST_SKIP() << path << " is not installed";
        fonts.add_font("noto", read_bytes(kNoto));
        fonts.add_font("hebrew", read_bytes(kHebrew));
        fonts.add_font("symbols", read_bytes(kSymbols));
        for (const char* name : {"noto", "hebrew", "symbols"}) fonts.set_family(std::string("only-") + name, {name});
    }
    ImFont* built(std::string_view family) {
        fonts.font(family, 20.0f);
        EXPECT_TRUE(fonts.build_if_needed().has_value());
        return fonts.font(family, 20.0f);
    }
    Fonts fonts;
};

TEST_F(FontFamilies, EachCharacterComesFromTheFirstFontThatHasIt) {
    fonts.set_family("chain", {"noto", "hebrew", "symbols"});
    fonts.set_family("reversed", {"symbols", "noto"});
    for (const char* f : {"chain", "reversed", "only-noto", "only-hebrew", "only-symbols"}) fonts.font(f, 20.0f);
    ASSERT_TRUE(fonts.build_if_needed().has_value());
    ImFont* chain = fonts.font("chain", 20.0f);
    ImFont* reversed = fonts.font("reversed", 20.0f);
    ImFont* noto = fonts.font("only-noto", 20.0f);
    ImFont* hebrew = fonts.font("only-hebrew", 20.0f);
    ImFont* symbols = fonts.font("only-symbols", 20.0f);
    ASSERT_NE(shape(noto, 'A'), shape(symbols, 'A')) << "the test needs fonts whose A differs";

    struct Case {
        ImFont* family;
        ImWchar c;
        ImFont* source;
    };
    const Case cases[] = {
        {chain, 'A', noto},          // all have it: the primary wins
        {chain, 0x05D0, hebrew},     // alef: only the Hebrew font
        {chain, 0x2303, symbols},    // up arrowhead: only the symbol font
        {reversed, 'A', symbols},    // order decides
        {reversed, 0x2303, symbols},
    };
    for (const auto& c : cases) {
        auto got = shape(c.family, c.c);
        ASSERT_TRUE(got.has_value()) << "U+" << std::hex << c.c;
        EXPECT_EQ(got, shape(c.source, c.c)) << "U+" << std::hex << c.c;
    }
    EXPECT_FALSE(shape(reversed, 0x05D0).has_value()) << "no font of that family has alef";
}

TEST_F(FontFamilies, ANewSizeIsBuiltBeforeTheNextFrameAndTheDefaultStandsIn) {
    fonts.set_family("chain", {"noto", "hebrew"});
    ASSERT_TRUE(fonts.build_if_needed().has_value());
    ImFont* stand_in = fonts.font("chain", 30.0f);
    EXPECT_EQ(stand_in, fonts.default_font());
    ASSERT_TRUE(fonts.build_if_needed().value()) << "the new pair makes a rebuild";
    ImFont* real = fonts.font("chain", 30.0f);
    EXPECT_NE(real, fonts.default_font());
    EXPECT_EQ(real->FontSize, 30.0f);
    EXPECT_FALSE(fonts.build_if_needed().value()) << "nothing new: no rebuild";
}

TEST_F(FontFamilies, RegisteringTheSameFilesAndFamiliesAgainBuildsNothing) {
    ImFont* before = built("only-noto");
    fonts.add_font("noto", read_bytes(kNoto));
    fonts.set_family("only-noto", {"noto"});
    EXPECT_FALSE(fonts.pending());
    EXPECT_FALSE(fonts.build_if_needed().value());
    EXPECT_EQ(fonts.font("only-noto", 20.0f), before);

    fonts.add_font("noto", read_bytes(kHebrew));  // another file under the name: everything is made again
    EXPECT_TRUE(fonts.pending());
    EXPECT_TRUE(fonts.build_if_needed().value());
}

TEST_F(FontFamilies, TheDefaultFamiliesHoldTheToolkitFontAndUnknownNamesAreSkipped) {
    EXPECT_EQ(fonts.family(Fonts::kProportional), std::vector<std::string>{std::string(Fonts::kToolkitFont)});
    EXPECT_TRUE(fonts.family("nothing").empty());
    fonts.set_family("odd", {"missing", "noto"});
    ImFont* odd = built("odd");
    ImFont* noto = built("only-noto");
    EXPECT_EQ(odd, fonts.font("odd", 20.0f)) << "adding a pair keeps the fonts built before";
    EXPECT_EQ(shape(odd, 'A'), shape(noto, 'A'));
    ImFont* none = built("nothing");
    ASSERT_NE(none, nullptr) << "a family without fonts still draws text";
    EXPECT_TRUE(shape(none, 'A').has_value());
}

TEST(HeadlessFonts, TextIsDrawnWithTheFamilysFont) {
    HeadlessGui h;
    if (!std::filesystem::exists(kNoto)) GTEST_SKIP();
    h.gui().fonts().add_font("noto", read_bytes(kNoto));
    h.gui().fonts().set_family(std::string(Fonts::kProportional), {"noto"});
    h.gui().fonts().set_default(std::string(Fonts::kProportional), 18.0f);
    ImFont* used = nullptr;
    auto ui = [&](Gui&) {
        ImGui::Begin("w");
        used = ImGui::GetFont();
        ImGui::TextUnformatted("Kivo");
        ImGui::End();
    };
    h.frame(ui);  // a new window is measured in its first frame, drawn from the second
    ImDrawData* data = h.frame(ui);
    ASSERT_NE(used, nullptr);
    EXPECT_EQ(used->FontSize, 18.0f);
    EXPECT_EQ(used->ConfigData->SizePixels, 18.0f);
    EXPECT_GT(data->TotalVtxCount, 0);
}

}  // namespace
}  // namespace kivo::shell
