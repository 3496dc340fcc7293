/*
 * Runs one blocking HTTP GET through libcurl and hands the body to the caller piece by piece.
 * http_get lends a Transfer on its own stack to the two callbacks that curl calls during
 * curl_easy_perform; they count the bytes, feed the sink and may stop the transfer. A callback
 * that stops it leaves the reason in the Transfer, and http_get prefers that reason to curl's own
 * error. http_get_text is the same request with a sink that appends to a string.
 */
#include "update/http_get.hpp"

#include <memory>
#include <mutex>

#include <curl/curl.h>
#include <fmt/format.h>

#include "core/version.hpp"

namespace kivo::update {

namespace {

struct EasyFree {
    void operator()(CURL* c) const { curl_easy_cleanup(c); }
};

// Requests may start on several threads, and curl's global set-up must be finished before a handle
// is used; call_once makes the others wait for the first.
void init_once() {
    static std::once_flag once;
    std::call_once(once, [] { curl_global_init(CURL_GLOBAL_DEFAULT); });
}

struct Transfer {
    const BodySink* sink;
    std::uint64_t max_bytes;
    std::uint64_t received = 0;
    std::string stopped_because;  // set when we stop the transfer ourselves
};

size_t on_body(char* data, size_t size, size_t count, void* user) {
    auto& t = *static_cast<Transfer*>(user);
    const size_t n = size * count;
    // Counted before the sink sees the piece, so nothing past the limit is handed on: with a limit
    // of 65,536 and 60,000 received, a piece of 8,000 makes 68,000 and is refused whole.
    t.received += n;
    // Counted here too: a chunked reply announces no length for curl to refuse.
    if (t.received > t.max_bytes) {
        t.stopped_because = too_large_text(t.max_bytes);
        return CURL_WRITEFUNC_ERROR;
    }
    if (!t.sink->take(std::string_view(data, n), t.stopped_because)) return CURL_WRITEFUNC_ERROR;
    return n;
}

int on_progress(void* user, curl_off_t, curl_off_t, curl_off_t, curl_off_t) {
    auto& t = *static_cast<Transfer*>(user);
    if (!t.sink->progress || t.sink->progress(t.stopped_because)) return 0;
    return 1;  // stops the transfer
}

}  // namespace

std::string too_large_text(std::uint64_t max_bytes) {
    return fmt::format("the reply is larger than {} bytes", max_bytes);
}

Result<void> http_get(std::string_view url, AddressOf whose, const HttpLimits& limits, const BodySink& sink,
                      const HttpOptions& options) {
    auto address = check_address(url, whose);
    if (!address) return fail(address.error());
    init_once();
    std::unique_ptr<CURL, EasyFree> easy(curl_easy_init());
    if (!easy) return fail("the network library could not start");
    CURL* c = easy.get();
    // curl keeps plain pointers to this and to `message`, so both must live until
    // curl_easy_perform has returned.
    Transfer transfer{&sink, limits.max_bytes};
    char message[CURL_ERROR_SIZE] = {};
    const std::string agent = fmt::format("Kivo/{}", kVersion);

    curl_easy_setopt(c, CURLOPT_URL, address->url.c_str());
    curl_easy_setopt(c, CURLOPT_PROTOCOLS_STR, address->scheme.c_str());
    curl_easy_setopt(c, CURLOPT_REDIR_PROTOCOLS_STR, "https");
    curl_easy_setopt(c, CURLOPT_FOLLOWLOCATION, 1L);
    curl_easy_setopt(c, CURLOPT_MAXREDIRS, 10L);
    // Makes a status of 400 or more a failure; otherwise the error page of a 404 would reach the
    // sink as the body.
    curl_easy_setopt(c, CURLOPT_FAILONERROR, 1L);
    // Keeps curl from using signals for its timeouts, which doesn't go together with several
    // threads.
    curl_easy_setopt(c, CURLOPT_NOSIGNAL, 1L);
    curl_easy_setopt(c, CURLOPT_TIMEOUT, static_cast<long>(limits.time.count()));
    curl_easy_setopt(c, CURLOPT_MAXFILESIZE_LARGE, static_cast<curl_off_t>(limits.max_bytes));
    curl_easy_setopt(c, CURLOPT_USERAGENT, agent.c_str());
    curl_easy_setopt(c, CURLOPT_ERRORBUFFER, message);
    curl_easy_setopt(c, CURLOPT_WRITEFUNCTION, on_body);
    curl_easy_setopt(c, CURLOPT_WRITEDATA, &transfer);
    curl_easy_setopt(c, CURLOPT_XFERINFOFUNCTION, on_progress);
    curl_easy_setopt(c, CURLOPT_XFERINFODATA, &transfer);
    // curl leaves progress calls off by default; without this on_progress would never run, and a
    // stalled transfer could not be stopped by the sink.
    curl_easy_setopt(c, CURLOPT_NOPROGRESS, 0L);
    if (options.ca_file) {
        curl_easy_setopt(c, CURLOPT_CAINFO, options.ca_file->c_str());
        // Without this a certificate folder built into curl would still count beside the named
        // file.
        curl_easy_setopt(c, CURLOPT_CAPATH, nullptr);
    }

    const CURLcode rc = curl_easy_perform(c);
    if (rc == CURLE_OK) return {};
    // Asked first, as curl itself would only report a failed write or an aborted callback.
    if (!transfer.stopped_because.empty()) return fail("{}", transfer.stopped_because);
    if (rc == CURLE_FILESIZE_EXCEEDED) return fail("{}", too_large_text(limits.max_bytes));
    return fail("{}", message[0] ? message : curl_easy_strerror(rc));
}

Result<std::string> http_get_text(std::string_view url, AddressOf whose, const HttpLimits& limits,
                                  const HttpOptions& options) {
    std::string body;
    const BodySink sink{[&](std::string_view piece, std::string&) {
                            body.append(piece);
                            return true;
                        },
                        {}};
    auto done = http_get(url, whose, limits, sink, options);
    if (!done) return fail(done.error());
    return body;
}

}  // namespace kivo::update
