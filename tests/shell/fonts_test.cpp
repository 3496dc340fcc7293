#include <gtest/gtest.h>

#include <filesystem>
#include <thread>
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

// Start-up in two steps: a small first atlas, then the whole one built aside
// and taken in between frames, which must equal the atlas of one build.
TEST_F(FontFamilies, AStartUpInTwoStepsEndsWithTheFontsOfOneBuild) {
    const std::pair<std::string, float> first{"chain", 20.0f};
    const std::vector<std::pair<std::string, float>> all = {first, {"chain", 30.0f}, {"only-hebrew", 20.0f}};
    fonts.set_family("chain", {"noto", "hebrew", "symbols"});
    Fonts whole;
    whole.add_font("noto", read_bytes(kNoto));
    whole.add_font("hebrew", read_bytes(kHebrew));
    whole.add_font("symbols", read_bytes(kSymbols));
    whole.set_family("chain", {"noto", "hebrew", "symbols"});
    whole.set_family("only-hebrew", {"hebrew"});
    for (const auto& [family, size] : all) {
        fonts.font(family, size);
        whole.font(family, size);
    }
    ASSERT_TRUE(whole.build_if_needed().has_value());

    ASSERT_TRUE(fonts.build_first(std::span(&first, 1)).has_value());
    ImFont* quick = fonts.font("chain", 20.0f);
    EXPECT_EQ(quick->FontSize, 20.0f);
    EXPECT_FALSE(fonts.pending()) << "the first pair is built";
    EXPECT_TRUE(shape(quick, 'A').has_value());
    EXPECT_FALSE(shape(quick, 0x05D0).has_value()) << "the first atlas holds Latin-1, not Hebrew";

    EXPECT_EQ(fonts.font("chain", 30.0f), fonts.default_font()) << "a pair set aside has a stand-in";
    EXPECT_TRUE(fonts.pending());
    EXPECT_FALSE(fonts.rebuild_due()) << "a pair set aside asks for no rebuild";
    EXPECT_FALSE(fonts.build_if_needed().value());
    EXPECT_FALSE(fonts.take_aside()) << "nothing is built aside yet";

    // A pair nobody asked for before joins the first atlas meanwhile and is kept.
    fonts.font("only-symbols", 20.0f);
    ASSERT_TRUE(fonts.rebuild_due());
    ASSERT_TRUE(fonts.build_if_needed().value());

    ASSERT_TRUE(fonts.build_aside());
    ASSERT_TRUE(fonts.take_aside());
    EXPECT_FALSE(fonts.has_aside());
    ASSERT_TRUE(fonts.build_if_needed().has_value());
    EXPECT_FALSE(fonts.pending());
    EXPECT_EQ(fonts.font("only-symbols", 20.0f)->FontSize, 20.0f);
    for (const auto& [family, size] : all) {
        SCOPED_TRACE(family + " " + std::to_string(size));
        ImFont* got = fonts.font(family, size);
        ImFont* want = whole.font(family, size);
        EXPECT_EQ(got->FontSize, size);
        EXPECT_EQ(got->Glyphs.Size, want->Glyphs.Size);
        for (ImWchar c : {ImWchar('A'), ImWchar(0x05D0), ImWchar(0x2303), ImWchar(0xFFFE)})
            EXPECT_EQ(shape(got, c), shape(want, c)) << "U+" << std::hex << c;
    }
}

// A pair asked for while fonts are in use is built aside on a worker, not in
// the frame: the atlas in use draws (with the default standing in) until the
// one built aside is taken, and that one holds the same fonts a rebuild in
// the frame would have made.
TEST_F(FontFamilies, APairAskedForInUseIsBuiltAsideAndMatchesARebuildInTheFrame) {
    fonts.set_family("chain", {"noto", "hebrew"});
    fonts.font("chain", 20.0f);
    ASSERT_TRUE(fonts.build_if_needed().has_value());
    EXPECT_FALSE(fonts.set_aside_rebuild()) << "nothing asked for: nothing set aside";

    ImFont* in_use = fonts.font("chain", 20.0f);
    EXPECT_EQ(fonts.font("chain", 30.0f), fonts.default_font()) << "a stand-in until it is built";
    ASSERT_TRUE(fonts.set_aside_rebuild());
    EXPECT_FALSE(fonts.rebuild_due()) << "the frame builds nothing";
    EXPECT_TRUE(fonts.pending());
    EXPECT_EQ(fonts.font("chain", 20.0f), in_use) << "the atlas in use draws meanwhile";
    EXPECT_EQ(fonts.font("chain", 30.0f), fonts.default_font());
    EXPECT_TRUE(fonts.claim_aside());
    std::thread([&] { EXPECT_TRUE(fonts.build_aside()); }).join();
    ASSERT_TRUE(fonts.take_aside());
    EXPECT_FALSE(fonts.pending());
    EXPECT_FALSE(fonts.build_if_needed().value()) << "nothing left to build in the frame";

    Fonts reference;
    reference.add_font("noto", read_bytes(kNoto));
    reference.add_font("hebrew", read_bytes(kHebrew));
    reference.set_family("chain", {"noto", "hebrew"});
    for (float size : {20.0f, 30.0f}) reference.font("chain", size);
    ASSERT_TRUE(reference.build_if_needed().has_value());
    for (float size : {20.0f, 30.0f}) {
        ImFont* aside = fonts.font("chain", size);
        ImFont* rebuilt = reference.font("chain", size);
        EXPECT_NE(aside, fonts.default_font()) << size;
        EXPECT_EQ(aside->FontSize, rebuilt->FontSize) << size;
        for (ImWchar c : {ImWchar('A'), ImWchar('g'), ImWchar(0x05D0)})
            EXPECT_EQ(shape(aside, c), shape(rebuilt, c)) << size << " " << int(c);
    }
}

// A change while the rest is built aside (here the screen's scale) drops
// what was built aside: every font is built again, at the new scale and with
// every character.
TEST_F(FontFamilies, AChangeWhileTheRestIsBuiltAsideBuildsEveryFontAgain) {
    fonts.set_family("chain", {"noto", "hebrew"});
    fonts.font("chain", 30.0f);
    const std::pair<std::string, float> first{"chain", 20.0f};
    ASSERT_TRUE(fonts.build_first(std::span(&first, 1)).has_value());
    fonts.set_pixels_per_point(2.0f);
    ASSERT_TRUE(fonts.build_aside());
    EXPECT_FALSE(fonts.take_aside());
    EXPECT_FALSE(fonts.has_aside());
    ASSERT_TRUE(fonts.build_if_needed().value());
    EXPECT_FALSE(fonts.pending());
    for (float size : {20.0f, 30.0f}) {
        ImFont* font = fonts.font("chain", size);
        EXPECT_EQ(font->FontSize, size * 2) << size;
        EXPECT_TRUE(shape(font, 0x05D0).has_value()) << size;
    }
}

// A family first named while the rest is built aside (the canvas names its
// own on the first text mark) changes no font built or being built: the atlas
// built aside is taken, and the new family's pair follows in the next one.
// Changing a family fonts were made of still drops it.
TEST_F(FontFamilies, ANewFamilyKeepsWhatIsBuiltAsideAndAChangedOneDropsIt) {
    fonts.set_family("chain", {"noto", "hebrew"});
    fonts.font("chain", 30.0f);
    fonts.font("only-symbols", 30.0f);
    const std::pair<std::string, float> first{"chain", 20.0f};
    ASSERT_TRUE(fonts.build_first(std::span(&first, 1)).has_value());
    fonts.set_family("late", {"hebrew"});
    fonts.font("late", 24.0f);
    ASSERT_TRUE(fonts.build_aside());
    ASSERT_TRUE(fonts.take_aside()) << "a new family dropped the atlas built aside";
    EXPECT_TRUE(shape(fonts.font("chain", 30.0f), 0x05D0).has_value()) << "the whole atlas is in use";
    EXPECT_TRUE(fonts.rebuild_due()) << "the new family's pair is still to be made";
    ASSERT_TRUE(fonts.set_aside_rebuild());
    ASSERT_TRUE(fonts.build_aside());
    ASSERT_TRUE(fonts.take_aside());
    EXPECT_FALSE(fonts.pending());
    ImFont* late = fonts.font("late", 24.0f);
    EXPECT_EQ(late->FontSize, 24.0f);
    EXPECT_TRUE(shape(late, 0x05D0).has_value()) << "made of its own family";

    fonts.font("chain", 40.0f);
    ASSERT_TRUE(fonts.set_aside_rebuild());
    fonts.set_family("chain", {"symbols", "noto"});
    ASSERT_TRUE(fonts.build_aside());
    EXPECT_FALSE(fonts.take_aside()) << "an atlas of a family that changed since is dropped";
    ASSERT_TRUE(fonts.build_if_needed().value());
    EXPECT_EQ(shape(fonts.font("chain", 30.0f), 'A'), shape(fonts.font("only-symbols", 30.0f), 'A'));
}

// The first atlas draws a blank stand-in for what it lacks, and a frame
// that drew one is seen, so that no window is first shown with it.
// The atlas set aside is built on its own thread while the UI thread may
// rebuild its own: both hold the built-in font, whose unpacking must not mix.
TEST(FontAtlases, TwoBuiltAtOnceOnTwoThreadsBothHoldTheBuiltInFont) {
    auto build_many = [](std::vector<int>& glyphs) {
        for (int round = 0; round < 40; ++round) {
            Fonts fonts;
            for (float size : {11.0f, 13.0f, 17.0f}) (void)fonts.font(Fonts::kProportional, size);
            if (!fonts.build_if_needed()) return;
            glyphs.push_back(fonts.font(Fonts::kProportional, 13.0f)->Glyphs.Size);
        }
    };
    std::vector<int> one, two;
    std::thread other([&] { build_many(two); });
    build_many(one);
    other.join();
    ASSERT_EQ(one.size(), 40u);
    ASSERT_EQ(two.size(), 40u);
    for (std::size_t i = 0; i < one.size(); ++i) {
        EXPECT_GT(one[i], 90) << "round " << i;
        EXPECT_EQ(one[i], two[i]) << "round " << i;
    }
}

TEST(HeadlessFonts, AFrameDrawingACharacterTheFirstAtlasLacksIsSeen) {
    HeadlessGui h;
    if (!std::filesystem::exists(kNoto) || !std::filesystem::exists(kHebrew)) GTEST_SKIP();
    Fonts& fonts = h.gui().fonts();
    fonts.add_font("noto", read_bytes(kNoto));
    fonts.add_font("hebrew", read_bytes(kHebrew));
    fonts.set_family(std::string(Fonts::kProportional), {"noto", "hebrew"});
    fonts.set_default(std::string(Fonts::kProportional), 18.0f);
    fonts.font(Fonts::kProportional, 30.0f);
    ASSERT_TRUE(fonts.build_first({}).has_value());
    auto draws = [&](const char* text) {
        auto ui = [&](Gui&) {
            ImGui::Begin("w");
            ImGui::TextUnformatted(text);
            ImGui::End();
        };
        h.frame(ui);
        return fonts.shows_missing_glyph(*h.frame(ui));
    };
    struct Case {
        const char* text;
        bool missing;
    };
    const Case cases[] = {
        {"Kivo", false},
        {"caf\xC3\xA9 \xE2\x80\x94 100 \xE2\x80\xA6", false},  // Latin-1 and punctuation
        {"\xD7\xA9\xD7\x9C\xD7\x95\xD7\x9D", true},             // Hebrew
        {"Kivo \xD0\x96", true},                                  // Cyrillic
    };
    for (const Case& c : cases) EXPECT_EQ(draws(c.text), c.missing) << c.text;

    ASSERT_TRUE(fonts.build_aside());
    for (const Case& c : cases) EXPECT_FALSE(draws(c.text)) << "with every font in: " << c.text;
    EXPECT_EQ(ImGui::GetIO().Fonts, fonts.atlas()) << "the frame draws from the atlas taken in";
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
