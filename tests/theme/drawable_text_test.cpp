// Every character the program's own texts hold is drawn with a real glyph of
// the built-in fonts, in every text family: the string literals of the
// sources (tooltips, key names, notices, shortcut texts) are read, and each
// one holding more than ASCII is drawn over the full atlas. A frame that
// drew a font's stand-in for a missing character fails.

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <regex>
#include <set>
#include <sstream>

#include "core/utf8.hpp"
#include "shell/fonts.hpp"
#include "shell/headless.hpp"
#include "themed_gui.hpp"
#include "theme/fonts_setup.hpp"

namespace kivo::theme {
namespace {

namespace fs = std::filesystem;

// Characters that stand in the sources but that the program never draws
// itself, with why.
const std::map<char32_t, const char*> kNotDrawn = {
    {0x1F, "a control character the JSON reader refuses"},
    {0x25CF, "the tray title's dot: the desktop draws it"},
    {0x02BC, "the upper case of a typed \u0149 (the case mappings)"},
    {0x0307, "a combining mark of the case mappings"},
    {0x030C, "a combining mark of the case mappings"},
    {0xFB05, "a ligature the case mapping takes apart"},
    {0xFB06, "a ligature the case mapping takes apart"},
    {0xFFFD, "what undecodable bytes become"},
};

// The text of a C++ string literal's body: escapes \uXXXX, \UXXXXXXXX,
// \xHH (UTF-8 bytes) and the simple ones decoded; raw UTF-8 kept.
std::string decode_literal(const std::string& body) {
    std::string out;
    for (std::size_t i = 0; i < body.size(); ++i) {
        if (body[i] != '\\' || i + 1 >= body.size()) {
            out += body[i];
            continue;
        }
        const char kind = body[++i];
        if (kind == 'u' || kind == 'U') {
            const std::size_t digits = kind == 'u' ? 4 : 8;
            const char32_t c = char32_t(std::stoul(body.substr(i + 1, digits), nullptr, 16));
            append_utf8(out, c);
            i += digits;
        } else if (kind == 'x') {
            std::size_t end = i + 1;
            while (end < body.size() && end < i + 3 && std::isxdigit(static_cast<unsigned char>(body[end]))) ++end;
            out += char(std::stoul(body.substr(i + 1, end - i - 1), nullptr, 16));
            i = end - 1;
        } else {
            out += kind == 'n' ? '\n' : kind == 't' ? '\t' : kind;
        }
    }
    return out;
}

// The source tree, as the test runner names it.
fs::path source_dir() { return fs::path(KIVO_SOURCE_ROOT); }

// Every literal of the sources that holds a character beyond ASCII, by the
// file it is in (line comments left out).
std::vector<std::pair<std::string, std::string>> non_ascii_literals() {
    std::vector<std::pair<std::string, std::string>> found;
    if (source_dir().empty() || !fs::is_directory(source_dir() / "src")) return found;
    const std::regex literal(R"re("((?:[^"\\\n]|\\.)*)")re");
    for (const auto& entry : fs::recursive_directory_iterator(source_dir() / "src")) {
        const std::string ext = entry.path().extension().string();
        if (ext != ".cpp" && ext != ".hpp") continue;
        std::ifstream in(entry.path());
        std::string line;
        while (std::getline(in, line)) {
            const auto comment = line.find("//");
            const std::string code = line.substr(0, comment);
            for (std::sregex_iterator it(code.begin(), code.end(), literal), end; it != end; ++it) {
                const std::string text = decode_literal((*it)[1].str());
                if (std::ranges::any_of(text, [](char c) { return static_cast<unsigned char>(c) >= 0x80; }))
                    found.emplace_back(entry.path().lexically_relative(source_dir()).string(), text);
            }
        }
    }
    return found;
}

// The text with the characters the program never draws taken out.
std::string drawn_part(const std::string& text) {
    std::string out;
    for (char32_t c : decode_utf8(text))
        if (!kNotDrawn.contains(c) && c >= 0x20) append_utf8(out, c);
    return out;
}

class DrawableText : public ::testing::Test {
protected:
    DrawableText() {
        test::apply_theme(h.gui(), false);
        for (std::string_view family : kFamilies) (void)h.gui().fonts().font(family, 14.0f);
        EXPECT_TRUE(h.gui().fonts().build_if_needed().has_value());
    }

    // Whether drawing `text` in `family` drew a stand-in for a missing character.
    bool shows_missing(std::string_view family, const std::string& text) {
        ImDrawData* data = h.frame([&](shell::Gui& gui) {
            // No clipping: a long text's last character counts as much as its first.
            const ImVec4 everywhere(-1e9f, -1e9f, 1e9f, 1e9f);
            ImGui::GetForegroundDrawList()->AddText(gui.fonts().font(family, 14.0f), 14.0f, ImVec2(0, 0),
                                                    IM_COL32_WHITE, text.c_str(), nullptr, 0.0f, &everywhere);
        });
        return h.gui().fonts().shows_missing_glyph(*data);
    }

    static constexpr std::string_view kFamilies[] = {shell::Fonts::kProportional, kMedium, kBold,
                                                     shell::Fonts::kMonospace};
    shell::HeadlessGui h;
};

TEST_F(DrawableText, AMissingCharacterIsSeenOverTheFullAtlas) {
    EXPECT_FALSE(h.gui().fonts().reduced());
    for (std::string_view family : kFamilies) {
        EXPECT_FALSE(shows_missing(family, "Kivo")) << family;
        EXPECT_TRUE(shows_missing(family, "Kivo \xE4\xB8\x80")) << family << ": a CJK character is in no font";
    }
}

TEST_F(DrawableText, EveryTextOfTheProgramDrawsWithRealGlyphs) {
    const auto literals = non_ascii_literals();
    ASSERT_GT(literals.size(), 50u) << "the sources were not found under " << source_dir();
    // The texts this fault was found with are among them.
    const std::set<std::string> must_see = {"Previous step (\u2190)", "Move up (Alt+\u2191)", "\u2193"};
    std::set<std::string> seen;
    for (const auto& [file, text] : literals) {
        if (must_see.contains(text)) seen.insert(text);
        const std::string drawn = drawn_part(text);
        for (std::string_view family : kFamilies)
            EXPECT_FALSE(shows_missing(family, drawn)) << file << ": \"" << text << "\" in " << family;
    }
    EXPECT_EQ(seen, must_see);
}

}  // namespace
}  // namespace kivo::theme
