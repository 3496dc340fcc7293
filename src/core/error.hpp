#pragma once
// An error value with its chain of causes. The outermost text comes first;
// `context()` wraps the error under a new, outer text.

#include <expected>
#include <memory>
#include <string>
#include <vector>

#include <fmt/format.h>

namespace kivo {

class Error {
public:
    Error() = default;
    explicit Error(std::string text) : texts_{std::move(text)} {}

    template <typename... Args>
    static Error format(fmt::format_string<Args...> f, Args&&... args) {
        return Error(fmt::format(f, std::forward<Args>(args)...));
    }

    // A new error whose text is `outer` and whose cause is this error.
    Error context(std::string outer) const&;
    Error context(std::string outer) &&;

    // The outermost text alone.
    const std::string& text() const;
    // "text: cause: cause", the error shown with its causes.
    std::string full() const;
    // Texts from the outermost to the innermost cause.
    const std::vector<std::string>& chain() const { return texts_; }

    bool operator==(const Error&) const = default;

private:
    std::vector<std::string> texts_;  // [0] is the outermost
};

template <typename T>
using Result = std::expected<T, Error>;

// Shorthand for returning a failure: `return fail("cannot open {}", path);`
template <typename... Args>
std::unexpected<Error> fail(fmt::format_string<Args...> f, Args&&... args) {
    return std::unexpected(Error(fmt::format(f, std::forward<Args>(args)...)));
}
inline std::unexpected<Error> fail(Error e) { return std::unexpected(std::move(e)); }

// Adds an outer text to the error of a failed result; a success passes through.
template <typename T>
Result<T> with_context(Result<T> r, std::string outer) {
    if (!r) return std::unexpected(std::move(r.error()).context(std::move(outer)));
    return r;
}

// An error from errno with a leading phrase: "opening x: No such file or directory".
Error errno_error(std::string what, int err);

}  // namespace kivo

template <>
struct fmt::formatter<kivo::Error> : fmt::formatter<std::string> {
    auto format(const kivo::Error& e, format_context& ctx) const {
        return fmt::formatter<std::string>::format(e.full(), ctx);
    }
};
