#include "open_requests/exchange.hpp"

namespace kivo::open_requests {

Result<std::filesystem::path> parse_request(std::string_view request) {
    if (!request.starts_with(kRequestHeader)) return fail("not from Kivo");
    const std::string_view path = request.substr(kRequestHeader.size());
    // A NUL would cut the path short wherever it is used as a C string.
    if (!path.starts_with('/') || path.find('\0') != std::string_view::npos) return fail("not a full path");
    return std::filesystem::path(path);
}

}  // namespace kivo::open_requests
