/*
 * Checks, decodes, repairs and lower-cases UTF-8, with next_step() as the one judge of what is
 * well-formed. The loops cut off the front of their view by the length it reports, which is at
 * least one byte, so they always end. Lower-casing decodes a letter, maps it and encodes it again
 * with append_utf8(). Functions that look at the front of a view need it not to be empty, which
 * the loops ensure.
 */
#include "core/utf8.hpp"

#include <locale.h>

#include <cstdint>
#include <cwctype>

namespace kivo {

namespace {

constexpr std::string_view kReplacement = "\xEF\xBF\xBD";

struct Step {
    std::size_t length;  // bytes taken
    bool valid;          // a whole, well-formed sequence
};

// One step over `s` (not empty). A broken sequence takes its longest prefix
// that could still have been well-formed (at least one byte), so that each
// broken piece becomes one U+FFFD.
Step next_step(std::string_view s) {
    const auto b0 = static_cast<std::uint8_t>(s[0]);
    if (b0 < 0x80) return {1, true};
    std::size_t len = 0;
    std::uint8_t lo = 0x80, hi = 0xBF;  // range of the second byte
    // C0 and C1 are left out since they could only start overlong forms; like stray continuation
    // bytes and F5 to FF, they end up as a broken piece of one byte.
    if (b0 >= 0xC2 && b0 <= 0xDF) {
        len = 2;
    } else if (b0 >= 0xE0 && b0 <= 0xEF) {
        len = 3;
        if (b0 == 0xE0) lo = 0xA0;  // no overlong forms
        if (b0 == 0xED) hi = 0x9F;  // no surrogates
    } else if (b0 >= 0xF0 && b0 <= 0xF4) {
        len = 4;
        if (b0 == 0xF0) lo = 0x90;
        if (b0 == 0xF4) hi = 0x8F;  // nothing above U+10FFFF
    } else {
        return {1, false};
    }
    for (std::size_t i = 1; i < len; ++i) {
        // The input ends inside the sequence: what is left is one broken piece.
        if (i >= s.size()) return {i, false};
        const auto b = static_cast<std::uint8_t>(s[i]);
        // The offending byte is not taken, so the next step starts with it. E2 82 41 gives a
        // broken piece of two bytes and then "A"; E0 80 AF gives three pieces, because 80 cannot
        // follow E0.
        if (b < (i == 1 ? lo : 0x80) || b > (i == 1 ? hi : 0xBF)) return {i, false};
    }
    return {len, true};
}

}  // namespace

bool is_utf8(std::string_view bytes) {
    while (!bytes.empty()) {
        const Step step = next_step(bytes);
        if (!step.valid) return false;
        bytes.remove_prefix(step.length);
    }
    return true;
}

std::string utf8_lossy(std::string_view bytes) {
    std::string out;
    // Exact for well-formed input; a single bad byte grows to three, so the string may still have
    // to reallocate.
    out.reserve(bytes.size());
    while (!bytes.empty()) {
        const Step step = next_step(bytes);
        out.append(step.valid ? bytes.substr(0, step.length) : kReplacement);
        bytes.remove_prefix(step.length);
    }
    return out;
}

CodePoint decode_utf8_front(std::string_view bytes) {
    const Step step = next_step(bytes);
    if (!step.valid) return {U'\uFFFD', step.length, false};
    const auto b0 = static_cast<std::uint8_t>(bytes[0]);
    // The lead byte keeps 7, 5, 4 or 3 bits; every later byte six.
    char32_t value = step.length == 1 ? b0 : b0 & (0x7F >> step.length);
    // For E2 82 AC the lead byte leaves 2, then 2 << 6 | 0x02 is 0x82, and 0x82 << 6 | 0x2C is
    // U+20AC.
    for (std::size_t i = 1; i < step.length; ++i) value = (value << 6) | (static_cast<std::uint8_t>(bytes[i]) & 0x3F);
    return {value, step.length, true};
}

std::u32string decode_utf8(std::string_view bytes) {
    std::u32string out;
    // Enough in any case, as each code point takes at least one byte.
    out.reserve(bytes.size());
    while (!bytes.empty()) {
        const CodePoint cp = decode_utf8_front(bytes);
        out.push_back(cp.value);
        bytes.remove_prefix(cp.length);
    }
    return out;
}

std::string utf8_to_lower(std::string_view text) {
    // Made once and kept for the life of the process, so the result does not hang on the locale
    // the program runs in. If the system lacks this locale the handle is null: ASCII is still
    // lowered and everything else is copied unchanged.
    static const locale_t utf8 = newlocale(LC_CTYPE_MASK, "C.UTF-8", locale_t(0));
    std::string out;
    out.reserve(text.size());
    while (!text.empty()) {
        const auto b0 = static_cast<unsigned char>(text[0]);
        if (b0 < 0x80) {  // most names are ASCII: no decoding
            out += static_cast<char>(b0 >= 'A' && b0 <= 'Z' ? b0 + ('a' - 'A') : b0);
            text.remove_prefix(1);
            continue;
        }
        const CodePoint cp = decode_utf8_front(text);
        if (!cp.valid || !utf8) {
            out.append(text.substr(0, cp.length));
            text.remove_prefix(cp.length);
            continue;
        }
        text.remove_prefix(cp.length);
        // towlower_l() maps one code point to one and could not give this pair.
        if (cp.value == U'\u0130') {  // capital I with dot: "i" and the combining dot
            out += "i\u0307";
            continue;
        }
        append_utf8(out, char32_t(towlower_l(wint_t(cp.value), utf8)));
    }
    return out;
}

void append_utf8(std::string& out, char32_t cp) {
    if (cp < 0x80) {
        out += static_cast<char>(cp);
    } else if (cp < 0x800) {
        // U+00E9 gives 0xC0 | 3 and 0x80 | 0x29, the bytes C3 A9.
        out += static_cast<char>(0xC0 | (cp >> 6));
        out += static_cast<char>(0x80 | (cp & 0x3F));
    } else if (cp < 0x10000) {
        out += static_cast<char>(0xE0 | (cp >> 12));
        out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (cp & 0x3F));
    } else {
        out += static_cast<char>(0xF0 | (cp >> 18));
        out += static_cast<char>(0x80 | ((cp >> 12) & 0x3F));
        out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (cp & 0x3F));
    }
}

bool is_white_space(char32_t c) {
    return (c >= 0x09 && c <= 0x0D) || c == 0x20 || c == 0x85 || c == 0xA0 || c == 0x1680 ||
           (c >= 0x2000 && c <= 0x200A) || c == 0x2028 || c == 0x2029 || c == 0x202F || c == 0x205F || c == 0x3000;
}

}  // namespace kivo
