#pragma once
// The font files built into the program, embedded at build time from
// packages (nothing committed). The annotation text uses the same bytes as
// the shell's "bold" and "hebrew" families.

#include <cstdint>
#include <span>

namespace kivo::fonts {

enum class FontFile {
    UbuntuRegular,
    UbuntuMedium,
    UbuntuBold,
    NotoSansHebrew,
    IconsRounded,   // the rounded Material Symbols subset
    SymbolsA,       // first key-symbol font subset ("keys-a")
    SymbolsB,       // second key-symbol font subset ("keys-b")
};

std::span<const std::uint8_t> font_bytes(FontFile file);

}  // namespace kivo::fonts
