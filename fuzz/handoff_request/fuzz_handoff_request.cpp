// Any bytes as a hand-off request. A path is taken only from a request with
// the header, and then it is the rest of the request exactly: a full path
// with no NUL.

#include <cstddef>
#include <cstdint>
#include <string_view>

#include "fuzz_check.hpp"
#include "open_requests/exchange.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    namespace o = kivo::open_requests;
    const std::string_view request(reinterpret_cast<const char*>(data), size);
    auto path = o::parse_request(request);
    if (!path) return 0;
    KIVO_FUZZ_CHECK(request.starts_with(o::kRequestHeader));
    const std::string& text = path->native();
    KIVO_FUZZ_CHECK(text == request.substr(o::kRequestHeader.size()));
    KIVO_FUZZ_CHECK(path->is_absolute());
    KIVO_FUZZ_CHECK(text.find('\0') == std::string::npos);
    return 0;
}
