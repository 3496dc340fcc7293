#pragma once
// Fetching the update manifest: from KIVO_UPDATE_URL when set (for testing
// against a local server), else from the product's web site.

#include <string>
#include <string_view>

#include "core/error.hpp"
#include "update/http_get.hpp"
#include "update/latest.hpp"

namespace kivo::update {

// KIVO_UPDATE_URL when set, else the site's "/latest.json".
std::string manifest_address();

// At most 65,536 bytes within 20 seconds; the error is the address rule's,
// the transfer's or the manifest reader's text.
Result<Latest> fetch_manifest(std::string_view url, const HttpOptions& options = {});

}  // namespace kivo::update
