#pragma once
// JSON text in, straight into records, with no tree in between. Errors carry
// the line and column where reading stopped ("... at line 3 column 7"); an
// error raised by a record (a missing field, say) gets its position from the
// innermost object or array that was being read when it was raised.
//
// Every read function returns false on failure; the first error sticks and
// the caller stops.

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "core/error.hpp"

namespace kivo::json {

struct ReadError {
    std::string message;
    std::size_t line = 0;  // 0 until a position is attached
    std::size_t column = 0;
    // "message at line L column C".
    std::string text() const;
};

// A value held whole, for records whose shape is only known after a member
// further on was seen.
struct Content {
    struct Member;
    enum class Type { Null, Bool, U64, I64, F64, String, Seq, Map };
    Type type = Type::Null;
    bool b = false;
    std::uint64_t u = 0;
    std::int64_t i = 0;
    double f = 0.0;
    std::string s;
    std::vector<Content> seq;
    std::vector<Member> map;

    // What an "invalid type" error says was found ("null", "integer `5`", ...).
    std::string unexpected() const;
};

struct Content::Member {
    std::string key;
    Content value;
};

// Texts of the values found, as errors name them.
std::string unexpected_string(std::string_view s);
std::string unexpected_unsigned(std::uint64_t v);
std::string unexpected_signed(std::int64_t v);
std::string unexpected_float(double v);
// "`a` or `b`", "one of `a`, `b`, `c`".
std::string one_of(std::span<const std::string_view> names);

class Reader {
public:
    explicit Reader(std::string_view input) : input_(input) {}

    bool failed() const { return error_.has_value(); }
    const ReadError& read_error() const { return *error_; }
    Error error() const { return Error(error_->text()); }

    // ---- scalar values
    bool read_bool(bool& out);
    // A whole number from 0 to `max`; `expecting` names the type ("u32").
    bool read_unsigned(std::uint64_t& out, std::uint64_t max, std::string_view expecting);
    // Any number, to the nearest 32-bit float.
    bool read_f32(float& out);
    bool read_string(std::string& out, std::string_view expecting = "a string");
    // The null of an enumeration's {"Name": null}.
    bool read_unit();
    // Consumes a null and sets `is_some` false, or leaves any other value.
    bool read_option(bool& is_some);
    // Skips one well-formed value of any depth.
    bool ignore_value();
    bool read_content(Content& out);

    // ---- objects and arrays
    struct Seq {
        bool first = true;
    };
    struct Map {
        bool first = true;
    };
    // A record: '[' calls on_seq(Seq&), '{' calls on_map(Map&), anything else
    // is an invalid type naming `expecting`.
    template <typename OnSeq, typename OnMap>
    bool read_struct(std::string_view expecting, OnSeq&& on_seq, OnMap&& on_map) {
        return read_container(expecting, true, true, on_seq, on_map);
    }
    template <typename OnSeq>
    bool read_seq(std::string_view expecting, OnSeq&& on_seq) {
        auto none = [](Map&) { return false; };
        return read_container(expecting, true, false, on_seq, none);
    }
    template <typename OnMap>
    bool read_map(std::string_view expecting, OnMap&& on_map) {
        auto none = [](Seq&) { return false; };
        return read_container(expecting, false, true, none, on_map);
    }
    // Moves to the next element; `has` false at the closing bracket.
    bool next_element(Seq& seq, bool& has);
    // Moves to the next key, which then starts at a '"'; `has` false at '}'.
    bool next_key(Map& map, bool& has);
    bool read_key(std::string& out);
    bool read_colon();

    // ---- enumerations: "Name" or {"Name": value}
    enum class VariantForm { Name, Object };
    // on_variant(form) reads the name (read_identifier), and in the object
    // form the colon and the variant's value.
    template <typename OnVariant>
    bool read_enum(OnVariant&& on_variant) {
        const int peek = parse_whitespace();
        if (peek == '{') {
            if (!enter()) return false;
            ++index_;
            const bool ok = on_variant(VariantForm::Object);
            leave();
            if (!ok) return false;
            const int close = parse_whitespace();
            if (close == '}') {
                ++index_;
                return true;
            }
            return fail_here(close < 0 ? kEofObject : kExpectedValue);
        }
        if (peek == '"') return on_variant(VariantForm::Name);
        return fail_peek(peek < 0 ? kEofValue : kExpectedValue);
    }
    // A variant's name, looked up among `names`; an unknown name is an error
    // listing them.
    bool read_variant(std::span<const std::string_view> names, std::size_t& index);

    // ---- errors raised by records; the position comes from the container
    bool fail_custom(std::string message);
    bool invalid_type(std::string_view unexpected, std::string_view expecting);
    bool invalid_value(std::string_view unexpected, std::string_view expecting);
    bool invalid_length(std::size_t length, std::string_view expecting);
    bool duplicate_field(std::string_view name);
    bool missing_field(std::string_view name);
    bool unknown_variant(std::string_view name, std::span<const std::string_view> expected);
    // Gives a record's error the current position now rather than the
    // container's.
    void fix_position();

    // ---- the whole document: after the value only whitespace.
    bool end();

private:
    static constexpr std::string_view kEofList = "EOF while parsing a list";
    static constexpr std::string_view kEofObject = "EOF while parsing an object";
    static constexpr std::string_view kEofString = "EOF while parsing a string";
    static constexpr std::string_view kEofValue = "EOF while parsing a value";
    static constexpr std::string_view kExpectedColon = "expected `:`";
    static constexpr std::string_view kExpectedListCommaOrEnd = "expected `,` or `]`";
    static constexpr std::string_view kExpectedObjectCommaOrEnd = "expected `,` or `}`";
    static constexpr std::string_view kExpectedIdent = "expected ident";
    static constexpr std::string_view kExpectedValue = "expected value";
    static constexpr std::string_view kInvalidEscape = "invalid escape";
    static constexpr std::string_view kInvalidNumber = "invalid number";
    static constexpr std::string_view kNumberOutOfRange = "number out of range";
    static constexpr std::string_view kInvalidCodePoint = "invalid unicode code point";
    static constexpr std::string_view kControlChar =
        "control character (\\u0000-\\u001F) found while parsing a string";
    static constexpr std::string_view kKeyMustBeString = "key must be a string";
    static constexpr std::string_view kLoneSurrogate = "lone leading surrogate in hex escape";
    static constexpr std::string_view kTrailingComma = "trailing comma";
    static constexpr std::string_view kTrailingCharacters = "trailing characters";
    static constexpr std::string_view kEndOfHexEscape = "unexpected end of hex escape";
    static constexpr std::string_view kRecursionLimit = "recursion limit exceeded";

    struct Number {
        enum class Type { U64, I64, F64 } type = Type::U64;
        std::uint64_t u = 0;
        std::int64_t i = 0;
        double f = 0.0;
        std::string unexpected() const;
    };

    template <typename OnSeq, typename OnMap>
    bool read_container(std::string_view expecting, bool seq_ok, bool map_ok, OnSeq& on_seq,
                        OnMap& on_map) {
        const int peek = parse_whitespace();
        if (peek < 0) return fail_peek(kEofValue);
        bool ok;
        if (peek == '[' && seq_ok) {
            if (!enter()) return false;
            ++index_;
            Seq seq;
            ok = on_seq(seq);
            leave();
            ok = end_seq() && ok;
        } else if (peek == '{' && map_ok) {
            if (!enter()) return false;
            ++index_;
            Map map;
            ok = on_map(map);
            leave();
            ok = end_map() && ok;
        } else {
            ok = peek_invalid_type(expecting);
        }
        if (!ok) fix_position();
        return ok;
    }

    int peek() const { return index_ < input_.size() ? static_cast<unsigned char>(input_[index_]) : -1; }
    int parse_whitespace();
    bool enter();
    void leave() { ++remaining_depth_; }
    bool end_seq();
    bool end_map();
    // The comma before every entry but the first, shared by lists and objects;
    // `c` is then the entry's first character.
    struct Brackets;
    bool next_entry(const Brackets& brackets, bool& first, bool& has, int& c);

    bool parse_ident(std::string_view rest);
    bool scan_number(bool& is_float);
    // A number, its sign included.
    bool parse_number(Number& out);
    // Steps over a string's characters up to a quote, a backslash or a
    // control character, and returns that one (-1 at the end of the input).
    int skip_plain_chars();
    bool parse_str(std::string& out);
    bool parse_escape(std::string& out);
    bool decode_hex_escape(std::uint16_t& out);
    bool ignore_str();
    bool peek_invalid_type(std::string_view expecting);
    bool read_content_inner(Content& out);

    // Errors at the current index, at the peeked character, or without a
    // position yet.
    bool fail_here(std::string_view message);
    bool fail_peek(std::string_view message);
    bool set_error(std::string message, std::size_t at_index, bool positioned);

    std::string_view input_;
    std::size_t index_ = 0;
    int remaining_depth_ = 128;
    std::optional<ReadError> error_;
};

}  // namespace kivo::json
