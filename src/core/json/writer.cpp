/*
 * Builds JSON text by appending to the caller's string as the calls come in. Values and opening
 * brackets go through begin_value(), which leaves the comma and line break to begin_entry() unless
 * a key was just written. The stack holds one frame per open container: its depth gives the
 * indent, its top tells whether a comma is due. key() and the end calls read the top frame, so a
 * container must be open.
 */
#include "core/json/writer.hpp"

#include <cmath>

#include "core/json/float_format.hpp"

namespace kivo::json {

void append_escaped(std::string& out, std::string_view text) {
    static constexpr char kHex[] = "0123456789abcdef";
    out += '"';
    for (char ch : text) {
        // Plain char may be signed; without the cast a UTF-8 byte such as 0xC3 could compare below
        // 0x20 and be escaped.
        const auto c = static_cast<unsigned char>(ch);
        switch (c) {
            case '"': out += "\\\""; break;
            case '\\': out += "\\\\"; break;
            case '\b': out += "\\b"; break;
            case '\t': out += "\\t"; break;
            case '\n': out += "\\n"; break;
            case '\f': out += "\\f"; break;
            case '\r': out += "\\r"; break;
            default:
                if (c < 0x20) {
                    out += "\\u00";
                    out += kHex[c >> 4];
                    out += kHex[c & 0xF];
                } else {
                    out += ch;
                }
        }
    }
    out += '"';
}

void Writer::newline_indent() {
    out_ += '\n';
    out_.append(stack_.size() * 2, ' ');
}

// What comes before a container's entry (an element, or a member's key): a
// comma after the first, and in the pretty layout a line of its own.
void Writer::begin_entry() {
    Frame& f = stack_.back();
    if (f.has_value) out_ += ',';
    if (layout_ == Layout::Pretty) newline_indent();
    f.has_value = true;
}

// A member's value follows its key directly.
void Writer::begin_value() {
    if (after_key_) {
        after_key_ = false;
        return;
    }
    if (!stack_.empty()) begin_entry();
}

void Writer::key(std::string_view name) {
    begin_entry();
    append_escaped(out_, name);
    out_ += layout_ == Layout::Pretty ? ": " : ":";
    after_key_ = true;
}

void Writer::open_container(char bracket) {
    begin_value();
    out_ += bracket;
    stack_.push_back({});
}

// An empty container closes on the same line.
void Writer::close_container(char bracket) {
    // Read before the pop discards the frame. The indent follows the pop, so the bracket lines up
    // with the line that opened the container.
    const bool had = stack_.back().has_value;
    stack_.pop_back();
    if (had && layout_ == Layout::Pretty) newline_indent();
    out_ += bracket;
}

void Writer::begin_object() { open_container('{'); }
void Writer::end_object() { close_container('}'); }
void Writer::begin_array() { open_container('['); }
void Writer::end_array() { close_container(']'); }

void Writer::null() {
    begin_value();
    out_ += "null";
}

void Writer::boolean(bool v) {
    begin_value();
    out_ += v ? "true" : "false";
}

void Writer::u64(std::uint64_t v) {
    begin_value();
    out_ += std::to_string(v);
}

void Writer::f32(float v) {
    begin_value();
    // JSON has no spelling for NaN or infinity.
    out_ += std::isfinite(v) ? format_f32(v) : "null";
}

void Writer::string(std::string_view v) {
    begin_value();
    append_escaped(out_, v);
}

}  // namespace kivo::json
