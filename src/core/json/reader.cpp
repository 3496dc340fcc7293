/*
 * Reads JSON text held in memory: the caller asks for the type it expects, and index_ moves over
 * the value. A false result means failure, and the first error stays in error_, so callers just
 * pass false up. Syntax errors get their position when they are made; type and value errors are
 * made without one, and fix_position adds the place reached. Containers are walked with
 * next_element, or with next_key, read_key and read_colon, and closed by end_seq or end_map.
 * ignore_value skips a value of whatever type, and read_content keeps one as a tree.
 */
#include "core/json/reader.hpp"

#include <algorithm>
#include <charconv>
#include <cmath>

#include <fmt/format.h>

#include "core/json/float_format.hpp"
#include "core/utf8.hpp"

namespace kivo::json {

namespace {

// Takes an int so that the negative code for the end of the input is simply not a digit.
bool is_digit(int c) { return c >= '0' && c <= '9'; }

int hex_value(int c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

// A string as the error texts show it: quoted, with the escapes of a debug print.
std::string debug_quoted(std::string_view s) {
    std::string out = "\"";
    for (char ch : s) {
        const auto c = static_cast<unsigned char>(ch);
        switch (c) {
            case '"': out += "\\\""; break;
            case '\\': out += "\\\\"; break;
            case '\n': out += "\\n"; break;
            case '\r': out += "\\r"; break;
            case '\t': out += "\\t"; break;
            case '\0': out += "\\0"; break;
            default:
                if (c < 0x20 || c == 0x7F) out += fmt::format("\\u{{{:x}}}", c);
                else out += ch;
        }
    }
    return out + "\"";
}

}  // namespace

std::string ReadError::text() const {
    if (line == 0) return message;
    return fmt::format("{} at line {} column {}", message, line, column);
}

std::string unexpected_string(std::string_view s) { return "string " + debug_quoted(s); }
std::string unexpected_unsigned(std::uint64_t v) { return fmt::format("integer `{}`", v); }
std::string unexpected_signed(std::int64_t v) { return fmt::format("integer `{}`", v); }
std::string unexpected_float(double v) {
    // NaN and the infinities are answered first because format_f64 takes finite values only.
    if (std::isnan(v)) return "floating point `NaN`";
    if (std::isinf(v)) return v > 0 ? "floating point `inf`" : "floating point `-inf`";
    return fmt::format("floating point `{}`", format_f64(v));
}

std::string one_of(std::span<const std::string_view> names) {
    // Three or more names become a list such as "one of `a`, `b`, `c`", while two are joined by
    // "or".
    if (names.empty()) return "there are no variants";
    if (names.size() == 1) return fmt::format("`{}`", names[0]);
    if (names.size() == 2) return fmt::format("`{}` or `{}`", names[0], names[1]);
    std::string out = "one of ";
    for (std::size_t i = 0; i < names.size(); ++i) {
        if (i) out += ", ";
        out += fmt::format("`{}`", names[i]);
    }
    return out;
}

std::string Content::unexpected() const {
    switch (type) {
        case Type::Null: return "null";
        case Type::Bool: return b ? "boolean `true`" : "boolean `false`";
        case Type::U64: return unexpected_unsigned(u);
        case Type::I64: return unexpected_signed(i);
        case Type::F64: return unexpected_float(f);
        case Type::String: return unexpected_string(s);
        case Type::Seq: return "sequence";
        case Type::Map: return "map";
    }
    return "value";
}

std::string Reader::Number::unexpected() const {
    switch (type) {
        case Type::U64: return unexpected_unsigned(u);
        case Type::I64: return unexpected_signed(i);
        case Type::F64: return unexpected_float(f);
    }
    return "number";
}

// ---- errors

bool Reader::set_error(std::string message, std::size_t at_index, bool positioned) {
    // The first error wins, so a failure noticed on the way out does not cover its cause. The
    // result is false in both cases, which lets callers return this call directly.
    if (error_) return false;
    ReadError e{std::move(message)};
    if (positioned) {
        // fail_peek passes index_ + 1, which lies past the text when the input has ended.
        const std::size_t i = std::min(at_index, input_.size());
        const std::string_view before = input_.substr(0, i);
        const std::size_t nl = before.rfind('\n');
        const std::size_t start = nl == std::string_view::npos ? 0 : nl + 1;
        std::size_t line = 1;
        for (std::size_t k = 0; k < start; ++k)
            if (input_[k] == '\n') ++line;
        e.line = line;
        e.column = i - start;
    }
    error_ = std::move(e);
    return false;
}

// For a byte that has been stepped over: index_ is already behind it, which makes the difference
// from the line start its column counted from 1.
bool Reader::fail_here(std::string_view message) { return set_error(std::string(message), index_, true); }
// For a byte that was looked at but not consumed, hence the one added. A wrong first byte of the
// input is reported at column 1, as fail_here would do after stepping over it.
bool Reader::fail_peek(std::string_view message) { return set_error(std::string(message), index_ + 1, true); }
// Leaves the line at 0. The caller must run fix_position while index_ still stands at the value
// concerned, or the error gets a later place or none.
bool Reader::fail_custom(std::string message) { return set_error(std::move(message), 0, false); }

void Reader::fix_position() {
    if (error_ && error_->line == 0) {
        std::string message = std::move(error_->message);
        // set_error refuses to replace an existing error, so the old one is removed before the
        // message is set again with a position.
        error_.reset();
        set_error(std::move(message), index_, true);
    }
}

bool Reader::invalid_type(std::string_view unexpected, std::string_view expecting) {
    return fail_custom(fmt::format("invalid type: {}, expected {}", unexpected, expecting));
}
bool Reader::invalid_value(std::string_view unexpected, std::string_view expecting) {
    return fail_custom(fmt::format("invalid value: {}, expected {}", unexpected, expecting));
}
bool Reader::invalid_length(std::size_t length, std::string_view expecting) {
    return fail_custom(fmt::format("invalid length {}, expected {}", length, expecting));
}
bool Reader::duplicate_field(std::string_view name) {
    return fail_custom(fmt::format("duplicate field `{}`", name));
}
bool Reader::missing_field(std::string_view name) {
    return fail_custom(fmt::format("missing field `{}`", name));
}
bool Reader::unknown_variant(std::string_view name, std::span<const std::string_view> expected) {
    return fail_custom(fmt::format("unknown variant `{}`, expected {}", name, one_of(expected)));
}

// ---- low-level scanning

int Reader::parse_whitespace() {
    while (index_ < input_.size()) {
        const char c = input_[index_];
        // The byte is returned without being consumed. The cast keeps bytes from 0x80 up positive,
        // so they cannot be mistaken for the -1 that means the end.
        if (c != ' ' && c != '\n' && c != '\t' && c != '\r') return static_cast<unsigned char>(c);
        ++index_;
    }
    return -1;
}

bool Reader::enter() {
    // The count drops before the test, so a remaining depth of 3 admits two more levels and
    // refuses the third.
    if (--remaining_depth_ == 0) return fail_peek(kRecursionLimit);
    return true;
}

bool Reader::end_seq() {
    const int c = parse_whitespace();
    if (c == ']') {
        ++index_;
        return true;
    }
    if (c == ',') {
        ++index_;
        // A comma followed by the bracket is a trailing comma; a comma followed by something else
        // means the array has more elements than its reader took.
        if (parse_whitespace() == ']') return fail_peek(kTrailingComma);
        return fail_peek(kTrailingCharacters);
    }
    return fail_peek(c < 0 ? kEofList : kTrailingCharacters);
}

bool Reader::end_map() {
    const int c = parse_whitespace();
    if (c == '}') {
        ++index_;
        return true;
    }
    if (c == ',') return fail_peek(kTrailingComma);
    return fail_peek(c < 0 ? kEofObject : kTrailingCharacters);
}

// The caller has matched and consumed the first letter, so "ull" completes null. A wrong letter is
// consumed before the error is set, so the column points at it. What follows the word is left to
// the next read.
bool Reader::parse_ident(std::string_view rest) {
    for (char expected : rest) {
        if (index_ >= input_.size()) return fail_here(kEofValue);
        if (input_[index_++] != expected) return fail_here(kExpectedIdent);
    }
    return true;
}

// Steps over a number, its sign included, refusing what JSON does not allow;
// `is_float` tells whether it has a fraction or an exponent.
bool Reader::scan_number(bool& is_float) {
    if (peek() == '-') ++index_;
    if (index_ >= input_.size()) return fail_here(kEofValue);
    const int first = peek();
    ++index_;
    if (first == '0') {
        // A leading zero must stand alone before the point or exponent: 0.5 passes, while 01 is
        // refused at the digit 1.
        if (is_digit(peek())) return fail_peek(kInvalidNumber);
    } else if (first >= '1' && first <= '9') {
        while (is_digit(peek())) ++index_;
    } else {
        return fail_here(kInvalidNumber);
    }
    is_float = false;
    if (peek() == '.') {
        is_float = true;
        ++index_;
        // The point needs a digit behind it. Text that ends after "1." is reported as cut short,
        // and "1.x" as an invalid number.
        if (!is_digit(peek())) return fail_peek(peek() < 0 ? kEofValue : kInvalidNumber);
        while (is_digit(peek())) ++index_;
    }
    if (peek() == 'e' || peek() == 'E') {
        is_float = true;
        ++index_;
        if (peek() == '+' || peek() == '-') ++index_;
        if (index_ >= input_.size()) return fail_here(kEofValue);
        // The exponent needs a digit too, after its optional sign. The byte is consumed before the
        // test, so fail_here points at it.
        if (!is_digit(input_[index_++])) return fail_here(kInvalidNumber);
        while (is_digit(peek())) ++index_;
    }
    return true;
}

namespace {

// The power of ten just above a number's leading digit (3 for 123, -1 for
// 0.05), from its JSON text without the sign. The exponent saturates, so an
// exponent of any length neither overflows nor wraps round to a small one.
long decimal_magnitude(std::string_view text) {
    constexpr long kSaturated = 1'000'000'000;
    // Without an exponent the search gives npos, and the minimum turns that into the end of the
    // text. The search for the point below works the same way.
    const auto e = std::min(text.find_first_of("eE"), text.size());
    const std::string_view mantissa = text.substr(0, e);
    const auto dot = std::min(mantissa.find('.'), mantissa.size());
    const auto lead = mantissa.find_first_not_of("0.");
    // A mantissa of zeros has no leading digit, and its value is zero whatever the exponent, so
    // the answer is far below the range.
    if (lead == std::string_view::npos) return -kSaturated;
    // Behind the point, the point itself takes up one place, which the last term makes good. For
    // 0.05 the point is at 1 and the 5 at 3, giving 1 - 3 + 1 = -1.
    long magnitude = static_cast<long>(dot) - static_cast<long>(lead) + (lead > dot ? 1 : 0);
    long exp = 0;
    std::string_view digits = e < text.size() ? text.substr(e + 1) : std::string_view{};
    const bool negative = !digits.empty() && digits.front() == '-';
    if (!digits.empty() && (digits.front() == '-' || digits.front() == '+')) digits.remove_prefix(1);
    for (const char c : digits) exp = std::min(exp * 10 + (c - '0'), kSaturated);
    return magnitude + (negative ? -exp : exp);
}

}  // namespace

bool Reader::parse_number(Number& out) {
    const bool positive = peek() != '-';
    // The sign is left out because from_chars for an unsigned type accepts no minus. It is put
    // back when the result is stored.
    const std::size_t digits_start = positive ? index_ : index_ + 1;
    bool is_float = false;
    if (!scan_number(is_float)) return false;
    const std::string_view text = input_.substr(digits_start, index_ - digits_start);
    std::uint64_t significand = 0;
    // A whole number too large for 64 bits is read as a float.
    if (!is_float)
        is_float = std::from_chars(text.data(), text.data() + text.size(), significand).ec ==
                   std::errc::result_out_of_range;
    if (!is_float) {
        if (positive) {
            out.type = Number::Type::U64;
            out.u = significand;
        } else if (significand >= 1 && significand <= (std::uint64_t{1} << 63)) {
            out.type = Number::Type::I64;
            // Unsigned subtraction wraps, so 5 becomes 2^64 - 5, which converts to -5. It also
            // covers a magnitude of 2^63, the lowest signed value, which could not be negated as a
            // signed number.
            out.i = static_cast<std::int64_t>(0 - significand);
        } else {
            // Two cases arrive here: -0, which stays negative zero as a float, and magnitudes
            // above 2^63, which no signed 64-bit integer can hold.
            out.type = Number::Type::F64;
            out.f = -static_cast<double>(significand);
        }
        return true;
    }
    double value = 0.0;
    const auto res = std::from_chars(text.data(), text.data() + text.size(), value);
    // from_chars gives the same code for both ends of the range, so the decimal magnitude tells
    // them apart: 1e400 has 401 and is refused, 1e-400 has -399 and becomes zero.
    if (res.ec == std::errc::result_out_of_range) {
        // Too large overflows; too small rounds to zero.
        if (decimal_magnitude(text) > 0) return fail_here(kNumberOutOfRange);
        value = 0.0;
    }
    out.type = Number::Type::F64;
    out.f = positive ? value : -value;
    return true;
}

bool Reader::decode_hex_escape(std::uint16_t& out) {
    if (index_ + 4 > input_.size()) {
        // Moving to the end makes the error point to where the text stops and not to the start of
        // the digits.
        index_ = input_.size();
        return fail_here(kEofString);
    }
    std::uint16_t n = 0;
    for (int k = 0; k < 4; ++k) {
        const int v = hex_value(static_cast<unsigned char>(input_[index_++]));
        if (v < 0) return fail_here(kInvalidEscape);
        // Each digit shifts the earlier ones up by four bits, so 00e9 builds up to 0xE9, and four
        // digits exactly fill the 16 bits.
        n = static_cast<std::uint16_t>((n << 4) + v);
    }
    out = n;
    return true;
}

bool Reader::parse_escape(std::string& out) {
    // The caller has stepped over the backslash, so the next byte chooses the escape. The decoded
    // text is appended to out, behind what the string already holds.
    if (index_ >= input_.size()) return fail_here(kEofString);
    const char c = input_[index_++];
    switch (c) {
        case '"': out += '"'; return true;
        case '\\': out += '\\'; return true;
        case '/': out += '/'; return true;
        case 'b': out += '\b'; return true;
        case 'f': out += '\f'; return true;
        case 'n': out += '\n'; return true;
        case 'r': out += '\r'; return true;
        case 't': out += '\t'; return true;
        case 'u': break;
        default: return fail_here(kInvalidEscape);
    }
    std::uint16_t n1 = 0;
    if (!decode_hex_escape(n1)) return false;
    // A low surrogate is valid only as the second half of a pair, so one that comes first is
    // refused.
    if (n1 >= 0xDC00 && n1 <= 0xDFFF) return fail_here(kLoneSurrogate);
    if (n1 < 0xD800 || n1 > 0xDBFF) {
        append_utf8(out, n1);
        return true;
    }
    for (char expected : {'\\', 'u'}) {
        if (index_ >= input_.size()) return fail_here(kEofString);
        if (input_[index_] != expected) {
            ++index_;
            return fail_here(kEndOfHexEscape);
        }
        ++index_;
    }
    std::uint16_t n2 = 0;
    if (!decode_hex_escape(n2)) return false;
    if (n2 < 0xDC00 || n2 > 0xDFFF) return fail_here(kLoneSurrogate);
    // Each half carries ten bits: D83D and DE00 give 0x3D and 0x200, which join to 0xF600, and
    // adding 0x10000 gives 0x1F600.
    append_utf8(out, ((static_cast<std::uint32_t>(n1 - 0xD800) << 10) | (n2 - 0xDC00)) + 0x10000);
    return true;
}

int Reader::skip_plain_chars() {
    while (index_ < input_.size()) {
        const auto c = static_cast<unsigned char>(input_[index_]);
        // Stops in front of the special byte, so the caller decides whether to step over it. Bytes
        // from 0x80 up count as plain here, and parse_str checks their encoding later.
        if (c == '"' || c == '\\' || c < 0x20) return c;
        ++index_;
    }
    return -1;
}

// After the opening quote; leaves the index after the closing one.
bool Reader::parse_str(std::string& out) {
    out.clear();
    std::size_t start = index_;
    for (;;) {
        const int c = skip_plain_chars();
        if (c < 0) return fail_here(kEofString);
        if (c == '"') {
            // Plain runs are copied in one piece from start, which moves behind each escape, so a
            // string without escapes takes a single append.
            out.append(input_.substr(start, index_ - start));
            ++index_;
            // The encoding is checked once on the finished string. The index is already behind the
            // closing quote, and that is where the error points.
            if (!is_utf8(out)) return fail_here(kInvalidCodePoint);
            return true;
        }
        if (c == '\\') {
            out.append(input_.substr(start, index_ - start));
            ++index_;
            if (!parse_escape(out)) return false;
            start = index_;
            continue;
        }
        ++index_;
        return fail_here(kControlChar);
    }
}

bool Reader::ignore_str() {
    // Walks the string as parse_str does but stores nothing. It checks the form of escapes and not
    // surrogate pairs or UTF-8, so a skipped string may hold text that parse_str would refuse.
    for (;;) {
        const int c = skip_plain_chars();
        if (c < 0) return fail_here(kEofString);
        if (c == '"') {
            ++index_;
            return true;
        }
        if (c == '\\') {
            ++index_;
            if (index_ >= input_.size()) return fail_here(kEofString);
            const char e = input_[index_++];
            switch (e) {
                case '"': case '\\': case '/': case 'b': case 'f': case 'n': case 'r': case 't': break;
                case 'u': {
                    std::uint16_t ignored = 0;
                    if (!decode_hex_escape(ignored)) return false;
                    break;
                }
                default: return fail_here(kInvalidEscape);
            }
            continue;
        }
        return fail_here(kControlChar);
    }
}

// Describes the value at the index for an invalid-type error; scalars are
// consumed so that the error points behind them.
bool Reader::peek_invalid_type(std::string_view expecting) {
    const int c = parse_whitespace();
    std::string found;
    switch (c) {
        // A scalar that is itself malformed fails with its own syntax error, which then takes the
        // place of the type error.
        case 'n': ++index_; if (!parse_ident("ull")) return false; found = "null"; break;
        case 't': ++index_; if (!parse_ident("rue")) return false; found = "boolean `true`"; break;
        case 'f': ++index_; if (!parse_ident("alse")) return false; found = "boolean `false`"; break;
        case '"': {
            ++index_;
            std::string s;
            if (!parse_str(s)) return false;
            found = unexpected_string(s);
            break;
        }
        // A container is named but not entered, so the index stays in front of its bracket.
        case '[': found = "sequence"; break;
        case '{': found = "map"; break;
        default: {
            if (c == '-' || is_digit(c)) {
                Number n;
                if (!parse_number(n)) return false;
                found = n.unexpected();
                break;
            }
            return fail_peek(c < 0 ? kEofValue : kExpectedValue);
        }
    }
    invalid_type(found, expecting);
    fix_position();
    return false;
}

// ---- values

bool Reader::read_bool(bool& out) {
    const int c = parse_whitespace();
    if (c < 0) return fail_peek(kEofValue);
    bool ok;
    if (c == 't') {
        ++index_;
        // out is assigned even if the rest of the word is wrong, so it counts only when the result
        // is true.
        ok = parse_ident("rue");
        out = true;
    } else if (c == 'f') {
        ++index_;
        ok = parse_ident("alse");
        out = false;
    } else {
        ok = peek_invalid_type("a boolean");
    }
    if (!ok) fix_position();
    return ok;
}

bool Reader::read_unsigned(std::uint64_t& out, std::uint64_t max, std::string_view expecting) {
    const int c = parse_whitespace();
    if (c < 0) return fail_peek(kEofValue);
    if (c != '-' && !is_digit(c)) return peek_invalid_type(expecting);
    Number n;
    if (!parse_number(n)) return false;
    bool ok = true;
    // With a max of 255, both 300 and -1 are invalid values, while 1.5 and 2.0 are invalid types,
    // as is -0, which parse_number reads as a float. out is written only on success.
    switch (n.type) {
        case Number::Type::U64:
            if (n.u <= max) out = n.u;
            else ok = invalid_value(n.unexpected(), expecting);
            break;
        case Number::Type::I64: ok = invalid_value(n.unexpected(), expecting); break;
        case Number::Type::F64: ok = invalid_type(n.unexpected(), expecting); break;
    }
    if (!ok) fix_position();
    return ok;
}

bool Reader::read_f32(float& out) {
    const int c = parse_whitespace();
    if (c < 0) return fail_peek(kEofValue);
    if (c != '-' && !is_digit(c)) return peek_invalid_type("f32");
    Number n;
    if (!parse_number(n)) return false;
    // Whole numbers are accepted as well as fractions, so 3 reads as 3.0.
    switch (n.type) {
        case Number::Type::U64: out = static_cast<float>(n.u); break;
        case Number::Type::I64: out = static_cast<float>(n.i); break;
        case Number::Type::F64: out = static_cast<float>(n.f); break;
    }
    return true;
}

bool Reader::read_string(std::string& out, std::string_view expecting) {
    const int c = parse_whitespace();
    if (c < 0) return fail_peek(kEofValue);
    if (c != '"') return peek_invalid_type(expecting);
    ++index_;
    return parse_str(out);
}

bool Reader::read_unit() {
    const int c = parse_whitespace();
    if (c < 0) return fail_peek(kEofValue);
    if (c != 'n') return peek_invalid_type("unit");
    ++index_;
    return parse_ident("ull");
}

bool Reader::read_option(bool& is_some) {
    // Only null is consumed. Otherwise the index stays at the value, and the caller has to read it
    // next; an end of input also counts as present, so that read reports it.
    if (parse_whitespace() == 'n') {
        ++index_;
        is_some = false;
        return parse_ident("ull");
    }
    is_some = true;
    return true;
}

bool Reader::ignore_value() {
    // Iterative, so that deep nesting in skipped members costs no stack.
    std::vector<char> enclosing;
    // Each round takes one scalar or opening bracket and then settles what follows it. enclosing
    // holds the brackets of the open containers, with the innermost last.
    for (;;) {
        const int c = parse_whitespace();
        bool ok = true;
        int opened = 0;
        switch (c) {
            case 'n': ++index_; ok = parse_ident("ull"); break;
            case 't': ++index_; ok = parse_ident("rue"); break;
            case 'f': ++index_; ok = parse_ident("alse"); break;
            case '"': ++index_; ok = ignore_str(); break;
            case '[':
            case '{':
                ++index_;
                opened = c;
                break;
            default: {
                if (c != '-' && !is_digit(c)) return fail_peek(c < 0 ? kEofValue : kExpectedValue);
                // The value is not wanted, so there is no range check.
                bool is_float = false;
                ok = scan_number(is_float);
            }
        }
        if (!ok) return false;

        int frame;
        bool accept_comma;
        if (opened) {
            frame = opened;
            // A container just opened may close at once, but a comma may not come before its first
            // entry.
            accept_comma = false;
        } else {
            // A scalar outside a container is the whole value, so the skip is done.
            if (enclosing.empty()) return true;
            frame = enclosing.back();
            enclosing.pop_back();
            accept_comma = true;
        }
        // Close finished containers until a comma or a first entry follows.
        for (;;) {
            // In [[1],2] the bracket after 1 closes the inner array, the outer one becomes the
            // frame, and the comma then ends this loop so that the next round reads 2.
            const int next = parse_whitespace();
            if (next == ',' && accept_comma) {
                ++index_;
                break;
            }
            const bool closes = (next == ']' && frame == '[') || (next == '}' && frame == '{');
            if (!closes) {
                if (next < 0) return fail_peek(frame == '[' ? kEofList : kEofObject);
                if (accept_comma)
                    return fail_peek(frame == '[' ? kExpectedListCommaOrEnd : kExpectedObjectCommaOrEnd);
                break;
            }
            ++index_;
            if (enclosing.empty()) return true;
            frame = enclosing.back();
            enclosing.pop_back();
            accept_comma = true;
        }
        // In an object the key and colon are taken here, so the next round begins at the member's
        // value, as it does for an array element.
        if (frame == '{') {
            const int key = parse_whitespace();
            if (key != '"') return fail_peek(key < 0 ? kEofValue : kKeyMustBeString);
            ++index_;
            if (!ignore_str() || !read_colon()) return false;
        }
        // The frame was either popped or newly opened, so it goes on the stack for the value about
        // to be read.
        enclosing.push_back(static_cast<char>(frame));
    }
}

bool Reader::read_content(Content& out) {
    const bool ok = read_content_inner(out);
    // Nested calls pass through here as well, so the innermost one sets the position and the outer
    // ones find it already set.
    if (!ok) fix_position();
    return ok;
}

bool Reader::read_content_inner(Content& out) {
    const int c = parse_whitespace();
    // The reset drops entries and text left in out from an earlier value.
    out = Content{};
    switch (c) {
        case 'n': ++index_; out.type = Content::Type::Null; return parse_ident("ull");
        case 't': ++index_; out.type = Content::Type::Bool; out.b = true; return parse_ident("rue");
        case 'f': ++index_; out.type = Content::Type::Bool; out.b = false; return parse_ident("alse");
        case '"': ++index_; out.type = Content::Type::String; return parse_str(out.s);
        case '[':
        case '{': {
            // An entry is kept only once it is read whole.
            auto on_seq = [&](Seq& seq) {
                out.type = Content::Type::Seq;
                for (;;) {
                    bool has = false;
                    if (!next_element(seq, has)) return false;
                    if (!has) return true;
                    Content item;
                    if (!read_content(item)) return false;
                    out.seq.push_back(std::move(item));
                }
            };
            auto on_map = [&](Map& map) {
                out.type = Content::Type::Map;
                for (;;) {
                    bool has = false;
                    if (!next_key(map, has)) return false;
                    if (!has) return true;
                    std::string key;
                    Content value;
                    if (!read_key(key) || !read_colon() || !read_content(value)) return false;
                    // A repeated key is not refused or merged: each becomes an entry of its own,
                    // in the order of the text.
                    out.map.push_back({std::move(key), std::move(value)});
                }
            };
            return read_struct("a value", on_seq, on_map);
        }
        default:
            if (c == '-' || is_digit(c)) {
                Number n;
                if (!parse_number(n)) return false;
                switch (n.type) {
                    case Number::Type::U64: out.type = Content::Type::U64; out.u = n.u; break;
                    case Number::Type::I64: out.type = Content::Type::I64; out.i = n.i; break;
                    case Number::Type::F64: out.type = Content::Type::F64; out.f = n.f; break;
                }
                return true;
            }
            return fail_peek(c < 0 ? kEofValue : kExpectedValue);
    }
}

// ---- containers

struct Reader::Brackets {
    // Arrays and objects share next_entry and differ there in this closing byte and the two
    // messages.
    char close;
    std::string_view missing_comma;
    std::string_view eof;
};

bool Reader::next_entry(const Brackets& brackets, bool& first, bool& has, int& c) {
    // In [1,2] the first call stops at 1 and clears first, the second steps over the comma to 2,
    // and the third finds the bracket and sets has to false. The bracket is not consumed, because
    // end_seq or end_map expects it.
    c = parse_whitespace();
    if (c == brackets.close) {
        has = false;
        return true;
    }
    // A comma before the first entry is not stepped over. It is handed back as the start of an
    // entry, and next_key or the read of the element refuses it.
    if (c == ',' && !first) {
        ++index_;
        c = parse_whitespace();
    } else if (c >= 0) {
        if (!first) return fail_peek(brackets.missing_comma);
        first = false;
    } else {
        return fail_peek(brackets.eof);
    }
    // A closing bracket can be seen here only behind a comma, since the test at the top has dealt
    // with the other case.
    if (c == brackets.close) return fail_peek(kTrailingComma);
    has = true;
    return true;
}

bool Reader::next_element(Seq& seq, bool& has) {
    static constexpr Brackets kList{']', kExpectedListCommaOrEnd, kEofList};
    int c = 0;
    if (!next_entry(kList, seq.first, has, c)) return false;
    // next_entry also reports an entry when the text ends right after a comma, and that case is
    // caught here.
    if (has && c < 0) return fail_peek(kEofValue);
    return true;
}

bool Reader::next_key(Map& map, bool& has) {
    static constexpr Brackets kObject{'}', kExpectedObjectCommaOrEnd, kEofObject};
    int c = 0;
    if (!next_entry(kObject, map.first, has, c)) return false;
    // read_key steps over one byte without looking at it, so the quote has to be confirmed here.
    if (has && c != '"') return fail_peek(c < 0 ? kEofValue : kKeyMustBeString);
    return true;
}

bool Reader::read_key(std::string& out) {
    ++index_;  // the opening quote, which next_key found
    return parse_str(out);
}

bool Reader::read_colon() {
    const int c = parse_whitespace();
    if (c == ':') {
        ++index_;
        return true;
    }
    return fail_peek(c < 0 ? kEofObject : kExpectedColon);
}

bool Reader::read_variant(std::span<const std::string_view> names, std::size_t& index) {
    std::string name;
    if (!read_string(name, "variant identifier")) return false;
    // The comparison runs on the decoded string, so a name written with escapes matches too. Case
    // counts, and index keeps its old value when nothing matches.
    for (std::size_t i = 0; i < names.size(); ++i) {
        if (names[i] == name) {
            index = i;
            return true;
        }
    }
    unknown_variant(name, names);
    fix_position();
    return false;
}

bool Reader::end() {
    // Meant for after the outermost value, where only whitespace may remain; a second value such
    // as the 2 in "1 2" is refused.
    if (parse_whitespace() >= 0) return fail_peek(kTrailingCharacters);
    return true;
}

}  // namespace kivo::json
