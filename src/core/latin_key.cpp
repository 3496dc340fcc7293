#include "core/latin_key.hpp"

#include <array>
#include <cstddef>

namespace kivo {

namespace {

// Keysyms of Latin-1 letters and digits are their ASCII codes.
constexpr std::uint32_t kLowerA = 0x61, kLowerZ = 0x7a, kUpperA = 0x41, kUpperZ = 0x5a;
constexpr std::uint32_t kDigit0 = 0x30, kDigit9 = 0x39;

char digit(std::uint32_t sym) { return sym >= kDigit0 && sym <= kDigit9 ? char(sym) : 0; }

// The zoom's symbols; their keysyms are their ASCII codes too.
char zoom_symbol(std::uint32_t sym) { return sym == '+' || sym == '=' || sym == '-' ? char(sym) : 0; }

// The letters in the order of their US positions' names, row by row.
constexpr std::array<const char*, 26> kLetterNames{
    "AC01", "AB05", "AB03", "AC03", "AD03", "AC04", "AC05", "AC06", "AD08", "AC07", "AC08", "AC09", "AB07",
    "AB06", "AD09", "AD10", "AD01", "AD04", "AC02", "AD05", "AD07", "AB04", "AD02", "AB02", "AD06", "AB01",
};
constexpr std::array<const char*, 10> kDigitNames{
    "AE10", "AE01", "AE02", "AE03", "AE04", "AE05", "AE06", "AE07", "AE08", "AE09",
};

}  // namespace

char latin_key(std::uint32_t first_level, std::uint32_t second_level) {
    if (first_level >= kLowerA && first_level <= kLowerZ) return char('A' + (first_level - kLowerA));
    if (first_level >= kUpperA && first_level <= kUpperZ) return char(first_level);
    if (char d = digit(first_level)) return d;
    return digit(second_level);
}

char shortcut_char(std::uint32_t first_level, std::uint32_t second_level, bool shifted) {
    if (char symbol = zoom_symbol(shifted ? second_level : first_level)) return symbol;
    if (char latin = latin_key(first_level, second_level)) return latin;
    return zoom_symbol(shifted ? first_level : second_level);
}

const char* us_key_name(char latin) {
    if (latin >= 'A' && latin <= 'Z') return kLetterNames[std::size_t(latin - 'A')];
    if (latin >= '0' && latin <= '9') return kDigitNames[std::size_t(latin - '0')];
    return nullptr;
}

}  // namespace kivo
