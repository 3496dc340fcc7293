#pragma once
// The one rule every update address passes before any request: https to any
// host, or plain http to this machine (127.0.0.1 or localhost) with an
// explicit port, for local testing. Judged on the parsed address, so tricks
// such as user-info ("http://127.0.0.1:x@elsewhere/") or a longer host name
// that merely begins like a loopback one are refused.

#include <string>
#include <string_view>

#include "core/error.hpp"

namespace kivo::update {

// Whose address is judged: the refusal's text names it.
enum class AddressOf { Manifest, Installer };

struct CheckedAddress {
    std::string scheme;  // "https" or "http": the only protocol the request may use
    std::string url;     // the address as the parser reads it, which is what is fetched
};

Result<CheckedAddress> check_address(std::string_view url, AddressOf whose);

// "the update address isn't served over HTTPS" / "the installer isn't served over HTTPS".
std::string_view not_https_text(AddressOf whose);

}  // namespace kivo::update
