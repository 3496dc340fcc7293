#pragma once
// HTTP GET through libcurl, in-process. Every address first passes the
// address rule; the request then speaks only the scheme that passed and
// follows redirects to https only. The time and size limits hold also for
// replies that announce no length (chunked), as the body is counted as it
// arrives.

#include <chrono>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

#include "core/error.hpp"
#include "update/address_rule.hpp"

namespace kivo::update {

struct HttpLimits {
    std::chrono::seconds time;
    std::uint64_t max_bytes;
};

// How requests reach the network; tests name their own certificate authority.
struct HttpOptions {
    std::optional<std::string> ca_file;  // none: the system's authorities
};

// Takes each piece of the body as it arrives; false stops the transfer
// with `why` as the failure's text.
struct BodySink {
    std::function<bool(std::string_view piece, std::string& why)> take;
    // Called often while the transfer runs, also when nothing arrives;
    // false stops it with `why` as the failure's text.
    std::function<bool(std::string& why)> progress;
};

// The text of a refused or failed request is the rule's or the transfer's own.
Result<void> http_get(std::string_view url, AddressOf whose, const HttpLimits& limits, const BodySink& sink,
                      const HttpOptions& options = {});

// The whole body in memory, for small replies such as the manifest.
Result<std::string> http_get_text(std::string_view url, AddressOf whose, const HttpLimits& limits,
                                  const HttpOptions& options = {});

// "the reply is larger than {} bytes"
std::string too_large_text(std::uint64_t max_bytes);

}  // namespace kivo::update
