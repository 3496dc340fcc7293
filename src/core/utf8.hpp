#pragma once
// UTF-8 checks and decoding for bytes that come from outside: file names
// (bytes on Linux), JSON text, requests from other instances, typed text.

#include <string>
#include <string_view>

namespace kivo {

// True when `bytes` is well-formed UTF-8: no overlong forms, no surrogates,
// nothing above U+10FFFF.
bool is_utf8(std::string_view bytes);

// `bytes` with every ill-formed sequence replaced by U+FFFD.
std::string utf8_lossy(std::string_view bytes);

// One code point from the front of `bytes` (not empty). An ill-formed
// sequence is U+FFFD and takes its longest prefix that could have been
// well-formed (at least one byte), so that each broken piece counts once.
struct CodePoint {
    char32_t value;
    std::size_t length;  // bytes taken
    bool valid;
};
CodePoint decode_utf8_front(std::string_view bytes);

// Every code point of `bytes`, each ill-formed piece as U+FFFD.
std::u32string decode_utf8(std::string_view bytes);

// Lower case, letter by letter (Unicode's simple mappings; İ becomes "i̇").
// Ill-formed bytes are kept as they are.
std::string utf8_to_lower(std::string_view text);

// Appends the UTF-8 form of `cp` (at most U+10FFFF) to `out`.
void append_utf8(std::string& out, char32_t cp);
// The Unicode White_Space property.
bool is_white_space(char32_t c);

}  // namespace kivo
