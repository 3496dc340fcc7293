/*
 * Checks the text produced for floats, strings and nested containers. Floats go through format_f32
 * and are read back with Reader to show that no bit is lost; the rest goes through Writer, which
 * appends to a string owned by the test. One sequence of calls, sample(), is written in both
 * layouts, so that they differ in whitespace alone.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <limits>
#include <random>

#include "core/json/float_format.hpp"
#include "core/json/record.hpp"

namespace kivo::json {
namespace {

TEST(JsonFloats, ShortestFormWithPointOnWholeNumbers) {
    struct Case {
        float value;
        const char* text;
    };
    // Plain notation covers 1e-6 up to 1e12; 1e-7 and 1e13 already use an exponent. The digits are
    // the fewest that identify the float, padded with zeros: 123456789 is stored as 123456792 and
    // written 123456790.0.
    const Case cases[] = {
        {0.0f, "0.0"},
        {-0.0f, "-0.0"},
        {1.0f, "1.0"},
        {4.0f, "4.0"},
        {110.0f, "110.0"},
        {0.5f, "0.5"},
        {0.1f, "0.1"},
        {2.5f, "2.5"},
        {-3.25f, "-3.25"},
        {1e-7f, "1e-7"},
        {1e-6f, "0.000001"},
        {1.5e-5f, "0.000015"},
        {3.4028235e38f, "3.4028235e38"},
        {1e13f, "1e13"},
        {1e12f, "1000000000000.0"},
        {123456789.0f, "123456790.0"},
        {16777216.0f, "16777216.0"},
        {1.17549435e-38f, "1.1754944e-38"},
        {1e-45f, "1e-45"},
        {0.3f, "0.3"},
        {100.25f, "100.25"},
    };
    for (const auto& c : cases) EXPECT_EQ(format_f32(c.value), c.text) << c.text;
}

TEST(JsonFloats, EveryWrittenFloatReadsBackExactly) {
    // The fixed seed makes a failing value come up again on the next run.
    std::mt19937 rng(7);
    std::uniform_int_distribution<std::uint32_t> bits;
    for (int i = 0; i < 20000; ++i) {
        std::uint32_t b = bits(rng);
        float f;
        std::memcpy(&f, &b, sizeof f);
        // Random bits also form NaNs and infinities, which Writer puts out as null and which
        // cannot be read back as a number.
        if (!std::isfinite(f)) continue;
        const std::string text = format_f32(f);
        Reader r(text);
        float back = 0;
        ASSERT_TRUE(r.read_f32(back)) << text;
        // Comparing bytes tells -0.0 from 0.0, which == would not.
        EXPECT_EQ(std::memcmp(&back, &f, sizeof f), 0) << text;
    }
}

TEST(JsonFloats, NonFiniteIsNull) {
    std::string out;
    Writer w(out, Layout::Compact);
    w.begin_array();
    w.f32(std::numeric_limits<float>::quiet_NaN());
    w.f32(std::numeric_limits<float>::infinity());
    w.f32(-std::numeric_limits<float>::infinity());
    w.end_array();
    EXPECT_EQ(out, "[null,null,null]");
}

TEST(JsonWriter, EscapesOnlyQuoteBackslashAndControls) {
    std::string out;
    // The length 17 counts the bytes of the literal and has to follow any edit to it.
    append_escaped(out, std::string("a\"b\\c/d\x01\x1f\b\f\n\r\t\x7f\xC3\xA9", 17));
    EXPECT_EQ(out, "\"a\\\"b\\\\c/d\\u0001\\u001f\\b\\f\\n\\r\\t\x7f\xC3\xA9\"");
}

void sample(Writer& w) {
    w.begin_object();
    w.key("a");
    w.u64(1);
    w.key("list");
    w.begin_array();
    w.f32(1.5f);
    w.boolean(true);
    w.end_array();
    w.key("empty");
    // The empty array and object check that the pretty layout puts no line break between their
    // brackets.
    w.begin_array();
    w.end_array();
    w.key("none");
    w.begin_object();
    w.end_object();
    w.key("inner");
    w.begin_object();
    w.key("s");
    w.string("x");
    w.key("n");
    w.null();
    w.end_object();
    w.end_object();
}

TEST(JsonWriter, CompactAndPrettyLayouts) {
    std::string compact;
    Writer c(compact, Layout::Compact);
    sample(c);
    EXPECT_EQ(compact, R"({"a":1,"list":[1.5,true],"empty":[],"none":{},"inner":{"s":"x","n":null}})");

    std::string pretty;
    Writer p(pretty, Layout::Pretty);
    sample(p);
    EXPECT_EQ(pretty,
              "{\n"
              "  \"a\": 1,\n"
              "  \"list\": [\n"
              "    1.5,\n"
              "    true\n"
              "  ],\n"
              "  \"empty\": [],\n"
              "  \"none\": {},\n"
              "  \"inner\": {\n"
              "    \"s\": \"x\",\n"
              "    \"n\": null\n"
              "  }\n"
              "}");
}

}  // namespace
}  // namespace kivo::json
