/*
 * Gives read-only access to the font files linked into the program, by turning each pair of start
 * and end labels into a span.
 */
#include "fonts/builtin_fonts.hpp"

#include <array>

// Start and end labels of each embedded font file (see the generated font_data.cpp).
#define KIVO_FONT_SYMBOLS(name)                       \
    extern "C" const std::uint8_t kivo_font_##name[]; \
    extern "C" const std::uint8_t kivo_font_##name##_end[];

// Declares kivo_font_ubuntu_regular and kivo_font_ubuntu_regular_end; C linkage keeps these names
// unmangled, so they match the labels in the data.
KIVO_FONT_SYMBOLS(ubuntu_regular)
KIVO_FONT_SYMBOLS(ubuntu_medium)
KIVO_FONT_SYMBOLS(ubuntu_bold)
KIVO_FONT_SYMBOLS(noto_sans_hebrew)
KIVO_FONT_SYMBOLS(icons_rounded)
KIVO_FONT_SYMBOLS(keys_a)
KIVO_FONT_SYMBOLS(keys_b)

#undef KIVO_FONT_SYMBOLS

namespace kivo::fonts {

namespace {

struct Range {
    // `end` is one past the last byte, so the length is end - begin.
    const std::uint8_t* begin;
    const std::uint8_t* end;
};

// In the order of FontFile.
const std::array<Range, 7> kFonts{{
    {kivo_font_ubuntu_regular, kivo_font_ubuntu_regular_end},
    {kivo_font_ubuntu_medium, kivo_font_ubuntu_medium_end},
    {kivo_font_ubuntu_bold, kivo_font_ubuntu_bold_end},
    {kivo_font_noto_sans_hebrew, kivo_font_noto_sans_hebrew_end},
    {kivo_font_icons_rounded, kivo_font_icons_rounded_end},
    {kivo_font_keys_a, kivo_font_keys_a_end},
    {kivo_font_keys_b, kivo_font_keys_b_end},
}};

}  // namespace

std::span<const std::uint8_t> font_bytes(FontFile file) {
    // at() throws std::out_of_range for a value beyond the table. The span refers to static data
    // and stays valid for the whole run.
    const Range& range = kFonts.at(static_cast<std::size_t>(file));
    return {range.begin, range.end};
}

}  // namespace kivo::fonts
