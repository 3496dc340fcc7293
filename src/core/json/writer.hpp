#pragma once
// JSON text out, straight from records: compact (no whitespace) or pretty
// (two spaces a level, one member or element a line, ": " after a key).

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/error.hpp"

namespace kivo::json {

enum class Layout { Compact, Pretty };

class Writer {
public:
    // Appends to `out`, which must outlive the writer.
    Writer(std::string& out, Layout layout) : out_(out), layout_(layout) {}

    Layout layout() const { return layout_; }

    void begin_object();
    void end_object();
    void begin_array();
    void end_array();
    // The next value is this member's.
    void key(std::string_view name);

    void null();
    void boolean(bool v);
    void u64(std::uint64_t v);
    // Shortest round-tripping form; null when not finite.
    void f32(float v);
    void string(std::string_view v);

    // A writer of a record that can fail (a picture that does not encode)
    // records the first failure here; the rest of the text is then worthless.
    void set_error(Error e) {
        if (!error_) error_ = std::move(e);
    }
    const std::optional<Error>& error() const { return error_; }

private:
    struct Frame {
        bool has_value = false;
    };
    void begin_entry();
    void begin_value();
    void newline_indent();
    void open_container(char bracket);
    void close_container(char bracket);

    std::string& out_;
    Layout layout_;
    std::vector<Frame> stack_;
    bool after_key_ = false;
    std::optional<Error> error_;
};

// A JSON string literal with only '"', '\\' and control characters escaped.
void append_escaped(std::string& out, std::string_view text);

}  // namespace kivo::json
