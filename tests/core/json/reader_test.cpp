/*
 * Feeds JSON text to the reader and checks the value it builds, or the full error message with its
 * line and column. Two record types, Pt and Box, are described through specialisations of RecordOf
 * and EnumOf, and from_json and error_of work from those descriptions. The table tests pair a
 * refused text with its message. The last tests drive Reader directly, where the result of a read
 * is a bool and the message comes from read_error().
 */
#include <gtest/gtest.h>

#include <string>

#include "core/json/record.hpp"
#include "test_support/json_errors.hpp"

namespace kivo::json {

// Small records standing in for the real ones: one all required, one with
// defaults and an optional member.
struct Pt {
    // Both members are required in spite of their initialisers, because the field entries below
    // give them no Presence: "{}" is refused with "missing field `x`".
    float x = 0;
    float y = 0;
    // Box's own defaulted comparison depends on this one, as it compares an optional Pt and a
    // vector of Pt.
    bool operator==(const Pt&) const = default;
};

// The enumerators run 0, 1, 2 in the order of the strings in EnumOf<Shade>::names. Nothing in that
// table mentions an enumerator, so a change here has to be made there too.
enum class Shade : std::uint8_t { Light, Dark, Dim };

struct Box {
    std::string name;
    std::optional<Pt> corner;
    // A default other than zero lets a test tell a member that kept its initialiser from one that
    // was merely zeroed.
    std::uint32_t count = 7;
    Shade shade = Shade::Light;
    std::vector<Pt> pts;
    bool operator==(const Box&) const = default;
};

template <>
struct RecordOf<Pt> {
    static const RecordLayout<Pt>& layout() {
        // The array and the layout are static because layout() returns a reference that has to
        // outlive the call.
        static constexpr Field<Pt> fields[] = {field<&Pt::x>("x"), field<&Pt::y>("y")};
        // The first text ends messages about a wrong type, the second those about a wrong length.
        // The element count is written by hand, so adding a field means editing it as well.
        static constexpr RecordLayout<Pt> s{"struct Pt", "struct Pt with 2 elements", fields};
        return s;
    }
};

template <>
struct EnumOf<Shade> {
    static constexpr std::array<std::string_view, 3> names{"Light", "Dark", "Dim"};
};

template <>
struct RecordOf<Box> {
    static const RecordLayout<Box>& layout() {
        // The order here is also the order of the array form: ["a",[1,2],3,"Dim",[[4,5.0]]] fills
        // name, corner, count, shade and pts in turn. An entry without a Presence, here name, is
        // required.
        static constexpr Field<Box> fields[] = {
            field<&Box::name>("name"),
            field<&Box::corner>("corner", Presence::Optional),
            field<&Box::count>("count", Presence::Default),
            field<&Box::shade>("shade", Presence::Default),
            field<&Box::pts>("pts", Presence::Default),
        };
        static constexpr RecordLayout<Box> s{"struct Box", "struct Box with 5 elements", fields};
        return s;
    }
};

namespace {

using test_support::error_of;
using test_support::Refused;

TEST(JsonReader, SyntaxErrorsNameTheirPosition) {
    const Refused cases[] = {
        {"", "EOF while parsing a value at line 1 column 0"},
        {"   ", "EOF while parsing a value at line 1 column 3"},
        {"\xEF\xBB\xBF{}", "expected value at line 1 column 1"},
        {"{\"x\":1,\"y\":2} x", "trailing characters at line 1 column 15"},
        {"{\"x\":1,\"y\":2}\n\n  }", "trailing characters at line 3 column 3"},
        {"{\"x\":1 \"y\":2}", "expected `,` or `}` at line 1 column 8"},
        {"{\"x\" 1}", "expected `:` at line 1 column 6"},
        {"{\"x\":1,}", "trailing comma at line 1 column 8"},
        {"{\"x\":1", "EOF while parsing an object at line 1 column 6"},
        {"{1:2}", "key must be a string at line 1 column 2"},
        {"[1,2,]", "trailing comma at line 1 column 6"},
        {"[1,2", "EOF while parsing a list at line 1 column 4"},
        {"[1 2]", "expected `,` or `]` at line 1 column 4"},
        {"[01,2]", "invalid number at line 1 column 3"},
        {"[1.,2]", "invalid number at line 1 column 4"},
        {"[1e,2]", "invalid number at line 1 column 4"},
        {"[-,2]", "invalid number at line 1 column 3"},
        {"[1e999,2]", "number out of range at line 1 column 6"},
        {"[1e9223372036854775807,2]", "number out of range at line 1 column 22"},
        {"[-1e99999999999999999999999,2]", "number out of range at line 1 column 27"},
        {"[0.0001e400,2]", "number out of range at line 1 column 11"},
        {"[nul,2]", "expected ident at line 1 column 5"},
        {"{\"x\":1,\"y\":2,\"z\":[1,}", "expected value at line 1 column 21"},
        {"{\"x\":1,\"y\":2,\"z\":\"a\\qb\"}", "invalid escape at line 1 column 21"},
        {"{\"x\":1,\"y\":2,\"z\":\"a\nb\"}", "control character (\\u0000-\\u001F) found while parsing a string at line 1 column 19"},
        {"{\"x\":1,\"y\":2,\"z\":\"ab", "EOF while parsing a string at line 1 column 20"},
        {"{\"x\":1,\"y\":2,\"z\":{\"a\" 1}}", "expected `:` at line 1 column 23"},
        {"{\"x\":1,\"y\":2,\"z\":[1 2]}", "expected `,` or `]` at line 1 column 21"},
        {"{\"x\":1,\"y\":2,\"z\":tru}", "expected ident at line 1 column 21"},
        {"{\"x\\ud800\":1}", "unexpected end of hex escape at line 1 column 10"},
        {"{\"x\\udc00\":1}", "lone leading surrogate in hex escape at line 1 column 9"},
    };
    for (const auto& c : cases) EXPECT_EQ(error_of<Pt>(c.text), c.error) << c.text;
}

TEST(JsonReader, RecordErrorsNameTheirPosition) {
    // A missing field is reported at the closing brace, a duplicate at the closing quote of the
    // second key, before its value is read. A scalar of the wrong type is reported at its last
    // byte (null in bytes 6 to 9 gives column 9), but an array at the byte before its bracket,
    // column 5.
    const Refused cases[] = {
        {"{}", "missing field `x` at line 1 column 2"},
        {"{\"y\":1}", "missing field `x` at line 1 column 7"},
        {"{\"x\":1,\"x\":2}", "duplicate field `x` at line 1 column 10"},
        {"{\n  \"x\": 1,\n  \"x\": 2\n}", "duplicate field `x` at line 3 column 5"},
        {"[]", "invalid length 0, expected struct Pt with 2 elements at line 1 column 2"},
        {"[1]", "invalid length 1, expected struct Pt with 2 elements at line 1 column 3"},
        {"[1,2,3]", "trailing characters at line 1 column 6"},
        {"\"x\"", "invalid type: string \"x\", expected struct Pt at line 1 column 3"},
        {"null", "invalid type: null, expected struct Pt at line 1 column 4"},
        {"5", "invalid type: integer `5`, expected struct Pt at line 1 column 1"},
        {"{\"x\":null,\"y\":1}", "invalid type: null, expected f32 at line 1 column 9"},
        {"{\"x\":\"1\",\"y\":1}", "invalid type: string \"1\", expected f32 at line 1 column 8"},
        {"{\"x\":[1],\"y\":1}", "invalid type: sequence, expected f32 at line 1 column 5"},
        {"{\"x\":true,\"y\":1}", "invalid type: boolean `true`, expected f32 at line 1 column 9"},
    };
    for (const auto& c : cases) EXPECT_EQ(error_of<Pt>(c.text), c.error) << c.text;
}

TEST(JsonReader, ValuesByType) {
    // The value of count starts at byte 21. Whole numbers stay integers from -2^63 to 2^64-1, so
    // 18446744073709551615 fails as an integer out of range, while one more turns into a floating
    // point and fails by type. A fraction, an exponent or -0 also makes a floating point, so 1e2
    // is refused although it is whole. Variant names are case-sensitive, and the object form of a
    // variant takes exactly one member whose value is null.
    const Refused cases[] = {
        {"{\"name\":\"a\",\"count\":-1}", "invalid value: integer `-1`, expected u32 at line 1 column 22"},
        {"{\"name\":\"a\",\"count\":4294967296}", "invalid value: integer `4294967296`, expected u32 at line 1 column 30"},
        {"{\"name\":\"a\",\"count\":18446744073709551615}", "invalid value: integer `18446744073709551615`, expected u32 at line 1 column 40"},
        {"{\"name\":\"a\",\"count\":18446744073709551616}", "invalid type: floating point `1.8446744073709552e19`, expected u32 at line 1 column 40"},
        {"{\"name\":\"a\",\"count\":-9223372036854775809}", "invalid type: floating point `-9.223372036854776e18`, expected u32 at line 1 column 40"},
        {"{\"name\":\"a\",\"count\":2.5}", "invalid type: floating point `2.5`, expected u32 at line 1 column 23"},
        {"{\"name\":\"a\",\"count\":1e2}", "invalid type: floating point `100.0`, expected u32 at line 1 column 23"},
        {"{\"name\":\"a\",\"count\":\"3\"}", "invalid type: string \"3\", expected u32 at line 1 column 23"},
        {"{\"name\":\"a\",\"count\":-0}", "invalid type: floating point `-0.0`, expected u32 at line 1 column 22"},
        {"{\"name\":\"a\",\"shade\":\"dark\"}", "unknown variant `dark`, expected one of `Light`, `Dark`, `Dim` at line 1 column 26"},
        {"{\"name\":\"a\",\"shade\":{\"Dark\":1}}", "invalid type: integer `1`, expected unit at line 1 column 29"},
        {"{\"name\":\"a\",\"shade\":{\"Dark\":null,\"Dim\":null}}", "expected value at line 1 column 32"},
        {"{\"name\":\"a\",\"shade\":3}", "expected value at line 1 column 21"},
        {"{\"name\":\"a\",\"shade\":{}}", "expected value at line 1 column 22"},
        {"{\"name\":\"a\",\"pts\":{}}", "invalid type: map, expected a sequence at line 1 column 18"},
        {"{\"name\":null}", "invalid type: null, expected a string at line 1 column 12"},
        {"{\"name\":\"a\",\"corner\":[1]}", "invalid length 1, expected struct Pt with 2 elements at line 1 column 24"},
        {"[\"a\"]", "invalid length 1, expected struct Box with 5 elements at line 1 column 5"},
        {"{\"count\":1}", "missing field `name` at line 1 column 11"},
    };
    for (const auto& c : cases) EXPECT_EQ(error_of<Box>(c.text), c.error) << c.text;
}

TEST(JsonReader, AcceptsBothShapesAndSkipsUnknownMembers) {
    // Every text below has to build this same Box: members in order, reversed with the
    // {"Dim":null} form, as an array, with unknown members between, and with "Name", which differs
    // in case and so counts as unknown rather than as a duplicate.
    const Box expected{"a", Pt{1, 2}, 3, Shade::Dim, {Pt{4, 5}}};
    const char* accepted[] = {
        R"({"name":"a","corner":{"x":1,"y":2},"count":3,"shade":"Dim","pts":[{"x":4,"y":5}]})",
        R"({"pts":[[4,5]],"shade":{"Dim":null},"count":3,"corner":[1,2],"name":"a"})",
        R"(["a",[1,2],3,"Dim",[[4,5.0]]])",
        R"( { "skip" : [ { "deep" : [ 1, -2.5e3, "x\"y", null, true, false, {} ] } ], "name" : "a" ,
              "corner" : { "x" : 1.0 , "y" : 2 , "z" : "ignored" } , "count" : 3 , "shade" : "Dim" ,
              "pts" : [ { "y" : 5 , "x" : 4 } ] } )",
        R"({"Name":"b","name":"a","corner":[1,2],"count":3,"shade":"Dim","pts":[[4,5]]})",
    };
    for (const char* text : accepted) {
        auto r = from_json<Box>(text);
        // Stops the test at the first refused text, since the next line dereferences the result.
        ASSERT_TRUE(r) << text << ": " << r.error().text();
        EXPECT_EQ(*r, expected) << text;
    }
}

TEST(JsonReader, MissingMembersTakeTheirDefaults) {
    auto r = from_json<Box>(R"({"name":"n"})");
    ASSERT_TRUE(r);
    // The extra parentheses keep the preprocessor from splitting the braced list at its commas.
    EXPECT_EQ(*r, (Box{"n", std::nullopt, 7, Shade::Light, {}}));
    EXPECT_TRUE(from_json<Box>(R"({"name":"n","corner":null})"));
    // In an array an optional value is still required before later ones.
    EXPECT_EQ(error_of<Box>(R"(["n"])"),
              "invalid length 1, expected struct Box with 5 elements at line 1 column 5");
    // Two elements are enough here: null fills corner, and the three fields after it have
    // Presence::Default.
    auto arr = from_json<Box>(R"(["n",null])");
    ASSERT_TRUE(arr);
    EXPECT_EQ(arr->count, 7u);
}

TEST(JsonReader, SkippedMembersMustBeWellFormed) {
    // A trailing comma inside a skipped value gives "expected value" or "key must be a string",
    // not the "trailing comma" message that a record's own members get.
    EXPECT_EQ(error_of<Pt>(R"({"z":[1,],"x":1,"y":2})"), "expected value at line 1 column 9");
    EXPECT_EQ(error_of<Pt>(R"({"z":{"a":1,},"x":1,"y":2})"), "key must be a string at line 1 column 13");
    EXPECT_EQ(error_of<Pt>(R"({"z":01,"x":1,"y":2})"), "invalid number at line 1 column 7");
    EXPECT_EQ(error_of<Pt>(R"({"z":-x,"x":1,"y":2})"), "invalid number at line 1 column 7");
    EXPECT_EQ(error_of<Pt>(R"({"z":1e+,"x":1,"y":2})"), "invalid number at line 1 column 9");
    // A skipped number is checked for its grammar but not its range: -1e999 passes here, while
    // 1e999 read into a float is "number out of range".
    EXPECT_TRUE(from_json<Pt>(R"({"z":[-0.5e-3,1E+2,99999999999999999999999,-1e999],"x":1,"y":2})"));
    // Skipped values may nest deeper than records may.
    std::string deep = R"({"z":)" + std::string(5000, '[') + std::string(5000, ']') + R"(,"x":1,"y":2})";
    EXPECT_TRUE(from_json<Pt>(deep));
    std::string open = R"({"z":)" + std::string(5000, '[');
    // The five bytes of {"z": and 5000 brackets put the last byte read at column 5005.
    EXPECT_EQ(error_of<Pt>(open), "EOF while parsing a list at line 1 column 5005");
}

TEST(JsonReader, NumbersTooSmallForAFloatAreZero) {
    // The second exponent is the lowest 64-bit signed value and the third lies far beyond it, so
    // the exponent itself must not overflow while it is read.
    const char* const texts[] = {"1e-400", "-123e-9223372036854775808", "0.5e-99999999999999999999999"};
    for (const char* text : texts) {
        const auto pt = from_json<Pt>(std::string(R"({"x":)") + text + R"(,"y":2})");
        ASSERT_TRUE(pt) << text;
        // This comparison also holds for -0.0, so the sign of the second text's result is not
        // checked.
        EXPECT_EQ(pt->x, 0.0f) << text;
    }
}

TEST(JsonReader, NestingIsLimited) {
    const std::string too_deep(200, '[');
    Reader r(too_deep);
    Content c;
    EXPECT_FALSE(r.read_content(c));
    // The bracket that opens level 128 is itself refused; 127 levels, as in the text below, are
    // accepted.
    EXPECT_EQ(r.read_error().text(), "recursion limit exceeded at line 1 column 128");
    const std::string deepest = std::string(127, '[') + std::string(127, ']');
    Reader ok(deepest);
    EXPECT_TRUE(ok.read_content(c));
    // Records count too: a point list nested in place of a point.
    EXPECT_EQ(error_of<Box>(R"({"name":"a","pts":[)" + std::string(200, '[')),
              "invalid type: sequence, expected f32 at line 1 column 20");
}

TEST(JsonReader, StringsResolveEscapes) {
    Reader r(R"("a\"b\\c\/d\b\f\n\r\t\u00e9\ud83d\ude00")");
    std::string s;
    ASSERT_TRUE(r.read_string(s));
    EXPECT_EQ(s, "a\"b\\c/d\b\f\n\r\t\xC3\xA9\xF0\x9F\x98\x80");
    // The byte 0xFF never occurs in UTF-8. The error is placed at the closing quote, column 3, not
    // at the byte itself, column 2.
    const std::string invalid = "\"\xFF\"";
    Reader bad(invalid);
    EXPECT_FALSE(bad.read_string(s));
    EXPECT_EQ(bad.read_error().text(), "invalid unicode code point at line 1 column 3");
}

}  // namespace
}  // namespace kivo::json
