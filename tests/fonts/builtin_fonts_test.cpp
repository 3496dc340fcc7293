/*
 * Opens the program's fonts from memory with FreeType and checks that each is the font it is meant
 * to be. One test compares names and a sample character, others the bold flag, the exact character
 * sets and the icon outlines. They all go through a small owner that starts its own FreeType
 * library per font, so tests share no state. A font that failed to open has a null face, so
 * success has to be checked before the face is used.
 */
#include "fonts/builtin_fonts.hpp"

#include <ft2build.h>
#include FT_FREETYPE_H

#include <gtest/gtest.h>

#include <set>
#include <string>

namespace kivo::fonts {
namespace {

class Face {
public:
    explicit Face(FontFile file) {
        FT_Init_FreeType(&library_);
        auto bytes = font_bytes(file);
        // FreeType keeps reading from this memory instead of copying it, so the data has to
        // outlive the face.
        error_ = FT_New_Memory_Face(library_, bytes.data(), FT_Long(bytes.size()), 0, &face_);
    }
    ~Face() {
        // The face goes first, because closing the library also destroys the faces still open in
        // it. It is null when opening failed.
        if (face_) FT_Done_Face(face_);
        FT_Done_FreeType(library_);
    }
    bool ok() const { return error_ == 0; }
    FT_Face get() const { return face_; }
    std::set<FT_ULong> characters() const {
        std::set<FT_ULong> out;
        FT_UInt glyph = 0;
        // The end is marked by glyph index 0, not by the character code.
        for (FT_ULong c = FT_Get_First_Char(face_, &glyph); glyph != 0; c = FT_Get_Next_Char(face_, c, &glyph))
            out.insert(c);
        return out;
    }

private:
    FT_Library library_ = nullptr;
    FT_Face face_ = nullptr;
    FT_Error error_ = 0;
};

struct Expected {
    FontFile file;
    const char* family;  // the start of the family name
    // Null skips the style check.
    const char* style;
    FT_ULong sample;  // a character the face must map
};

TEST(BuiltinFonts, EveryFileIsAFaceOfTheRightFamily) {
    const Expected table[] = {
        {FontFile::UbuntuRegular, "Ubuntu", "Regular", 'A'},
        {FontFile::UbuntuMedium, "Ubuntu", "Medium", 'A'},
        {FontFile::UbuntuBold, "Ubuntu", "Bold", 'A'},
        {FontFile::NotoSansHebrew, "Noto Sans Hebrew", nullptr, 0x05D0},
        {FontFile::IconsRounded, "Material Symbols Rounded", nullptr, 0xE5CA},
        {FontFile::SymbolsA, "Noto Sans Symbols", nullptr, 0x2303},
        {FontFile::SymbolsB, "Noto Sans Symbols2", nullptr, 0x2318},
    };
    for (const auto& row : table) {
        SCOPED_TRACE(row.family);
        Face face(row.file);
        ASSERT_TRUE(face.ok());
        // "Noto Sans Symbols" is also a prefix of "Noto Sans Symbols2"; the sample 0x2303, absent
        // from the second set below, tells those two apart.
        EXPECT_TRUE(std::string(face.get()->family_name).starts_with(row.family)) << face.get()->family_name;
        if (row.style) {
            EXPECT_EQ(std::string(face.get()->style_name), row.style);
        }
        EXPECT_NE(FT_Get_Char_Index(face.get(), row.sample), 0u);
        EXPECT_TRUE(FT_IS_SCALABLE(face.get()));
    }
}

TEST(BuiltinFonts, UbuntuBoldIsWeight700) {
    Face face(FontFile::UbuntuBold);
    ASSERT_TRUE(face.ok());
    EXPECT_TRUE(face.get()->style_flags & FT_STYLE_FLAG_BOLD);
    EXPECT_EQ(face.get()->units_per_EM, 1000);
}

TEST(BuiltinFonts, SubsetsHoldExactlyTheirCodePoints) {
    // The arrows name the arrow keys in shortcut texts and step titles.
    const std::set<FT_ULong> keys_a{0x2190, 0x2191, 0x2192, 0x2193, 0x2303, 0x238B};
    const std::set<FT_ULong> keys_b{0x21E7, 0x2318, 0x2325, 0x2326, 0x232B, 0x23CE, 0x25B2, 0x25BC};
    // Sets are compared whole, so an extra character fails as surely as a missing one.
    EXPECT_EQ(Face(FontFile::SymbolsA).characters(), keys_a);
    EXPECT_EQ(Face(FontFile::SymbolsB).characters(), keys_b);

    auto icons = Face(FontFile::IconsRounded).characters();
    // Adding or dropping an icon means changing this count. Both ends of the range are also in the
    // list below, so the bounds are exact.
    EXPECT_EQ(icons.size(), 52u);
    for (FT_ULong c : icons) {
        EXPECT_GE(c, 0xE034u);
        EXPECT_LE(c, 0xF8FEu);
    }
    for (FT_ULong c : {0xE034ul, 0xE5CAul, 0xE7F4ul, 0xE92Eul, 0xEBB9ul, 0xF82Ful, 0xF8FEul}) EXPECT_TRUE(icons.count(c)) << std::hex << c;
}

TEST(BuiltinFonts, IconGlyphsHaveOutlines) {
    Face face(FontFile::IconsRounded);
    ASSERT_TRUE(face.ok());
    // A scalable face needs a size before glyphs load; width 0 means the same as the height.
    FT_Set_Pixel_Sizes(face.get(), 0, 24);
    for (FT_ULong c : Face(FontFile::IconsRounded).characters()) {
        // Embedded bitmaps are refused so that the slot holds an outline. Each load overwrites the
        // slot.
        ASSERT_EQ(FT_Load_Char(face.get(), c, FT_LOAD_NO_BITMAP), 0);
        // A character can be mapped and still have an empty shape, which would draw nothing.
        EXPECT_GT(face.get()->glyph->outline.n_points, 0) << std::hex << c;
    }
}

}  // namespace
}  // namespace kivo::fonts
