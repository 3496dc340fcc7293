/*
 * Keeps an error as a list of texts, outermost first, and joins them for display.
 */
#include "core/error.hpp"

#include <cstring>

namespace kivo {

Error Error::context(std::string outer) const& {
    Error e = *this;
    // The move selects the overload below, which edits the copy in place; without it this function
    // would call itself forever.
    return std::move(e).context(std::move(outer));
}

Error Error::context(std::string outer) && {
    texts_.insert(texts_.begin(), std::move(outer));
    return std::move(*this);
}

const std::string& Error::text() const {
    static const std::string empty;
    return texts_.empty() ? empty : texts_.front();
}

std::string Error::full() const {
    std::string out;
    for (const auto& t : texts_) {
        if (!out.empty()) out += ": ";
        out += t;
    }
    return out;
}

Error errno_error(std::string what, int err) {
    return Error(std::strerror(err)).context(std::move(what));
}

}  // namespace kivo
