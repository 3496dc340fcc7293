#include "update/address_rule.hpp"

#include <algorithm>
#include <cctype>
#include <memory>
#include <optional>

#include <curl/curl.h>

namespace kivo::update {

namespace {

struct UrlFree {
    void operator()(CURLU* u) const { curl_url_cleanup(u); }
};
struct CurlTextFree {
    void operator()(char* p) const { curl_free(p); }
};
using CurlText = std::unique_ptr<char, CurlTextFree>;

// One part of the parsed address; none when the address does not have it.
std::optional<std::string> part(CURLU* url, CURLUPart which) {
    char* raw = nullptr;
    if (curl_url_get(url, which, &raw, 0) != CURLUE_OK || !raw) return std::nullopt;
    CurlText owned(raw);
    return std::string(raw);
}

bool allowed(CURLU* url, const std::string& scheme) {
    if (part(url, CURLUPART_USER) || part(url, CURLUPART_PASSWORD) || part(url, CURLUPART_OPTIONS)) return false;
    auto host = part(url, CURLUPART_HOST);
    if (!host || host->empty()) return false;
    if (scheme == "https") return true;
    if (scheme != "http") return false;
    // Host names ignore case; anything longer than the loopback names is another host.
    std::ranges::transform(*host, host->begin(), [](unsigned char c) { return std::tolower(c); });
    // The port as written: curl_url_get gives none when the address has none.
    return (*host == "127.0.0.1" || *host == "localhost") && part(url, CURLUPART_PORT).has_value();
}

}  // namespace

std::string_view not_https_text(AddressOf whose) {
    return whose == AddressOf::Manifest ? "the update address isn't served over HTTPS"
                                        : "the installer isn't served over HTTPS";
}

Result<CheckedAddress> check_address(std::string_view url, AddressOf whose) {
    const auto refuse = [&] { return fail("{}", not_https_text(whose)); };
    std::unique_ptr<CURLU, UrlFree> parsed(curl_url());
    if (!parsed) return refuse();
    // No scheme guessing: an address without one is refused, not taken as http.
    const std::string text(url);
    if (curl_url_set(parsed.get(), CURLUPART_URL, text.c_str(), 0) != CURLUE_OK) return refuse();
    // The parser lower-cases the scheme, so "HTTPS://" reads as https.
    const auto scheme = part(parsed.get(), CURLUPART_SCHEME);
    if (!scheme || !allowed(parsed.get(), *scheme)) return refuse();
    auto whole = part(parsed.get(), CURLUPART_URL);
    if (!whole) return refuse();
    return CheckedAddress{*scheme, std::move(*whole)};
}

}  // namespace kivo::update
