/*
 * Checks how the update manifest is read and how version numbers are parsed and compared.
 * Latest::from_json turns JSON text into a Latest or into an error whose full wording, line and
 * column are compared, so any change to the parser's messages shows up here. It takes the version
 * as plain text; parse_version and is_newer give that text its meaning, and text they can't parse
 * is never newer.
 */
#include <gtest/gtest.h>

#include "core/version.hpp"
#include "update/latest.hpp"
#include "update/version_number.hpp"

namespace kivo::update {
namespace {

TEST(Manifest, Accepted) {
    struct Case {
        const char* text;
        Latest expected;
    };
    // Shared by the rows that list this download, once as an object and once as an array, since
    // both forms must give the same value.
    const Download win{"https://example.invalid/k.exe", 123, "ab"};
    // Objects may have their keys in any order, and unknown keys are skipped; arrays go by
    // position. A missing title, digest or downloads becomes empty, and a null download counts as
    // absent. Downloads holds macos, windows and linux in that order, but its array form takes two
    // elements, so a Linux file has to be given by name. The version may even be empty, as its
    // format is not checked here. The last size is the largest that fits in 64 bits.
    const Case cases[] = {
        {R"({"version":"0.5.0"})", Latest{"0.5.0", "", {}}},
        {"{\"version\":\"0.5.0\"}\n", Latest{"0.5.0", "", {}}},
        {R"({"version":"0.5.0","downloads":{"windows":null}})", Latest{"0.5.0", "", {}}},
        {R"({"version":"0.5.0","downloads":{}})", Latest{"0.5.0", "", {}}},
        {R"(["0.5.0"])", Latest{"0.5.0", "", {}}},
        {R"(["0.5.0","T",[null,null]])", Latest{"0.5.0", "T", {}}},
        {R"({"notes":["x",{"y":1}],"date":"2026-01-01","title":"T","version":"0.5.0",
            "downloads":{"windows":{"sha256":"ab","size":123,"url":"https://example.invalid/k.exe","sig":null},
                         "linux":{"url":"https://example.invalid/Kivo.AppImage","size":7}}})",
         Latest{"0.5.0", "T", {std::nullopt, win, Download{"https://example.invalid/Kivo.AppImage", 7, ""}}}},
        {R"({"version":"0.5.0","downloads":{"linux":null,"windows":null}})", Latest{"0.5.0", "", {}}},
        {R"({"version":"0.5.0","downloads":{"linux":["u",7,"ab"]}})",
         Latest{"0.5.0", "", {std::nullopt, std::nullopt, Download{"u", 7, "ab"}}}},
        {R"({"version":"","downloads":{"macos":{"url":"m","size":0},"windows":["https://example.invalid/k.exe",123,"ab"]}})",
         Latest{"", "", {Download{"m", 0, ""}, win}}},
        {R"({"version":"1","downloads":{"windows":{"url":"u","size":18446744073709551615}}})",
         Latest{"1", "", {std::nullopt, Download{"u", 18446744073709551615u, ""}}}},
    };
    for (const auto& c : cases) {
        auto l = Latest::from_json(c.text);
        ASSERT_TRUE(l) << c.text << ": " << l.error().text();
        EXPECT_EQ(*l, c.expected) << c.text;
        // A clone has to equal its source in every row, whichever downloads are set.
        EXPECT_EQ(l->clone(), *l);
    }
}

TEST(Manifest, Refused) {
    // Columns count from 1. In the first row the missing version is known only at the closing
    // brace, the 28th character. A wrong type is reported at the end of the value, as with the 1
    // at column 12 of {"version":1}, and a duplicate at the end of the second key, before its
    // value is read. A size one above the 64-bit maximum is read as a floating point number, hence
    // that wording. Arrays are strict both ways: too few elements give a length error, too many
    // give trailing characters.
    const std::pair<const char*, const char*> cases[] = {
        {"{\"title\":\"t\",\"downloads\":{}}",
         "missing field `version` at line 1 column 28"},
        {"{\"version\":\"1.0.0\",\"downloads\":{\"windows\":{\"url\":\"u\"}}}",
         "missing field `size` at line 1 column 53"},
        {"{\"version\":\"1.0.0\",\"downloads\":{\"windows\":{\"size\":1}}}",
         "missing field `url` at line 1 column 52"},
        {"{\"version\":\"1.0.0\",\"downloads\":{\"windows\":{\"url\":\"u\",\"size\":-1}}}",
         "invalid value: integer `-1`, expected u64 at line 1 column 62"},
        {"{\"version\":\"1.0.0\",\"downloads\":{\"windows\":{\"url\":\"u\",\"size\":1.5}}}",
         "invalid type: floating point `1.5`, expected u64 at line 1 column 63"},
        {"{\"version\":\"1.0.0\",\"downloads\":{\"windows\":{\"url\":\"u\",\"size\":\"123\"}}}",
         "invalid type: string \"123\", expected u64 at line 1 column 65"},
        {"{\"version\":\"1.0.0\",\"downloads\":{\"windows\":{\"url\":\"u\",\"size\":18446744073709551616}}}",
         "invalid type: floating point `1.8446744073709552e19`, expected u64 at line 1 column 80"},
        {"{\"version\":\"1.0.0\",\"downloads\":{\"windows\":{\"url\":\"u\",\"size\":1,\"sha256\":null}}}",
         "invalid type: null, expected a string at line 1 column 75"},
        {"{\"version\":\"1.0.0\",\"downloads\":{\"windows\":5}}",
         "invalid type: integer `5`, expected struct Download at line 1 column 43"},
        {"{\"version\":\"1.0.0\",\"title\":null}",
         "invalid type: null, expected a string at line 1 column 31"},
        {"{\"version\":\"1.0.0\",\"downloads\":null}",
         "invalid type: null, expected struct Downloads at line 1 column 35"},
        {"{\"version\":1}",
         "invalid type: integer `1`, expected a string at line 1 column 12"},
        {"{\"version\":\"1\",\"version\":\"2\"}",
         "duplicate field `version` at line 1 column 24"},
        {"[]",
         "invalid length 0, expected struct Latest with 3 elements at line 1 column 2"},
        {"[\"1.0.0\",\"t\",{},4]",
         "trailing characters at line 1 column 17"},
        {"[\"1.0.0\",\"t\",[null]]",
         "invalid length 1, expected struct Downloads with 2 elements at line 1 column 19"},
        {"[\"1.0.0\",\"t\",[null,null,null]]",
         "trailing characters at line 1 column 25"},
        {"[\"1.0.0\",\"t\",[null,null,{\"url\":\"u\",\"size\":1}]]",
         "trailing characters at line 1 column 25"},
        {"{\"version\":\"1.0.0\",\"downloads\":{\"linux\":{\"url\":5}}}",
         "invalid type: integer `5`, expected a string at line 1 column 48"},
        {"{\"version\":\"1.0.0\",\"downloads\":{\"linux\":{\"url\":\"u\"}}}",
         "missing field `size` at line 1 column 51"},
        {"[\"1.0.0\",\"t\",[null,[\"u\"]]]",
         "invalid length 1, expected struct Download with 3 elements at line 1 column 24"},
        {"[\"1.0.0\",\"t\",[null,[\"u\",1,\"s\",2]]]",
         "trailing characters at line 1 column 31"},
        {"[\"1.0.0\",]",
         "trailing comma at line 1 column 10"},
        {"{\"version\":\"1.0.0\"}\nmore",
         "trailing characters at line 2 column 1"},
        {"\"1.0.0\"",
         "invalid type: string \"1.0.0\", expected struct Latest at line 1 column 7"},
    };
    for (const auto& [text, error] : cases) {
        auto l = Latest::from_json(text);
        ASSERT_FALSE(l) << text;
        // The whole message is compared, position included.
        EXPECT_EQ(l.error().text(), error) << text;
    }
    // An unknown field is skipped however its value is nested: 200 levels here must not run into a
    // depth limit.
    const std::string deep = R"({"version":"1","notes":)" + std::string(200, '[') + std::string(200, ']') + "}";
    EXPECT_TRUE(Latest::from_json(deep));
    // The same nesting inside a known field fails at once. The first bracket, at column 39, opens
    // the array form of a download, whose first element is the url; the second bracket stands
    // where that string belongs. The brackets that are never closed are not reached.
    const std::string nested = R"({"version":"1","downloads":{"windows":)" + std::string(200, '[') + "}}";
    auto l = Latest::from_json(nested);
    ASSERT_FALSE(l);
    EXPECT_EQ(l.error().text(), "invalid type: sequence, expected a string at line 1 column 39");
}

TEST(Versions, Parse) {
    // A version is exactly three unsigned 32-bit numbers with dots between them. Leading zeros and
    // a plus sign are accepted, so "1.02.3" is 1.2.3, and 4294967295 is the largest part; one more
    // is refused. Space around the text is trimmed, including the Unicode no-break and ideographic
    // spaces spelled out in bytes, but space inside is refused. That literal is split after \xA0
    // because the escape would otherwise take in the digit that follows.
    const std::pair<const char*, std::optional<Version>> cases[] = {
        {" 0.5.0\n", Version{0, 5, 0}},
        {"1.02.3", Version{1, 2, 3}},
        {"+1.2.3", Version{1, 2, 3}},
        {"007.0.4294967295", Version{7, 0, 4294967295u}},
        {"\xC2\xA0" "1.2.3\xE3\x80\x80", Version{1, 2, 3}},
        {"1.2", std::nullopt},
        {"1.2.3.4", std::nullopt},
        {"1.2.3.", std::nullopt},
        {"v1.2.3", std::nullopt},
        {"1. 2.3", std::nullopt},
        {"1.-2.3", std::nullopt},
        {"1..3", std::nullopt},
        {"", std::nullopt},
        {"4294967296.0.0", std::nullopt},
        {"1.+.3", std::nullopt},
        {"1.2.3-beta", std::nullopt},
        {"1.2.3 4", std::nullopt},
    };
    for (const auto& [text, expected] : cases) EXPECT_EQ(parse_version(text), expected) << text;
}

TEST(Versions, NewerThanTheRunningOne) {
    // A running version of its own, so that the cases hold whatever this build's version is.
    constexpr std::string_view running = "0.4.15";
    // Parts compare as numbers: 0.10.0 is newer than 0.4.15, although it sorts before it as text.
    for (const char* v : {"0.4.16", "0.5.0", "0.10.0", "1.0.0", " 0.4.16 "}) EXPECT_TRUE(is_newer(v, running)) << v;
    // The same version is not newer, and 0.4.9 is older than 0.4.15 despite sorting after it as
    // text. The malformed ones, "v9.9.9", the empty text and the four-part number, give false and
    // not an error, so they never offer an update.
    for (const char* v : {"0.4.15", "0.4.9", "0.3.99", "v9.9.9", "", "0.4.150.1"})
        EXPECT_FALSE(is_newer(v, running)) << v;
    EXPECT_FALSE(is_newer(kVersion, kVersion));
    // The check above would also hold if kVersion could not be parsed, so this one makes sure that
    // it can; otherwise no release would ever count as newer than the running build.
    EXPECT_TRUE(parse_version(kVersion));
}

}  // namespace
}  // namespace kivo::update
