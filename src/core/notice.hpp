#pragma once
// A notice for the user, with its kind said by the code that makes it: what
// happened decides how it looks, never how it is worded.

#include <cstdint>
#include <string>
#include <utility>

namespace kivo {

// Whether a notice reports something done or a failure (also something
// asked for and not done); the failures wear the error style.
enum class NoticeKind : std::uint8_t { Done, Failure };

struct Notice {
    std::string text;
    NoticeKind kind;

    // No kind by default: each notice is made as one or the other.
    Notice(std::string said, NoticeKind how) : text(std::move(said)), kind(how) {}
    static Notice done(std::string said) { return {std::move(said), NoticeKind::Done}; }
    static Notice failed(std::string said) { return {std::move(said), NoticeKind::Failure}; }
    bool failure() const { return kind == NoticeKind::Failure; }
    bool operator==(const Notice&) const = default;
};

}  // namespace kivo
