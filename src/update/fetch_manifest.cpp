/*
 * Chooses the address of the update manifest and reads it: the reply is gathered whole in memory
 * under the limits below, then parsed, and a failure of either step reaches the caller as an
 * error.
 */
#include "update/fetch_manifest.hpp"

#include <cstdlib>

#include "core/version.hpp"

namespace kivo::update {

namespace {
constexpr HttpLimits kManifestLimits{std::chrono::seconds(20), 65'536};
}

std::string manifest_address() {
    if (const char* url = std::getenv("KIVO_UPDATE_URL")) return url;
    return std::string(kSiteAddress) + "/latest.json";
}

Result<Latest> fetch_manifest(std::string_view url, const HttpOptions& options) {
    auto text = http_get_text(url, AddressOf::Manifest, kManifestLimits, options);
    if (!text) return fail(text.error());
    return Latest::from_json(*text);
}

}  // namespace kivo::update
