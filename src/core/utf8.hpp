#pragma once
// UTF-8 checks for bytes that come from outside: file names (bytes on Linux),
// JSON text, requests from other instances.

#include <string>
#include <string_view>

namespace kivo {

// True when `bytes` is well-formed UTF-8: no overlong forms, no surrogates,
// nothing above U+10FFFF.
bool is_utf8(std::string_view bytes);

// `bytes` with every ill-formed sequence replaced by U+FFFD.
std::string utf8_lossy(std::string_view bytes);

// Appends the UTF-8 form of `cp` (at most U+10FFFF) to `out`.
void append_utf8(std::string& out, char32_t cp);

}  // namespace kivo
