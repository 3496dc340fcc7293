/*
 * Pins down the JSON form of guide files and their style: what is accepted, the exact error text
 * and position for what is refused, and the exact bytes written. Texts go through from_json into
 * Style or GuideFile, and the results are compared as whole values or written out again and read
 * back. loaded_style is tested as a separate step after reading, because reading keeps odd seconds
 * as they are and only that step brings them into range.
 */
#include <gtest/gtest.h>

#include <limits>

#include "editor/model/model_json.hpp"
#include "guide/guide_json.hpp"
#include "test_support/json_errors.hpp"

namespace kivo::guide {
namespace {

using test_support::error_of;
using test_support::Refused;

// Expected output for two tests: a default Style, and one whose seconds cannot be written.
// Changing a default or the order of the fields means changing this text.
constexpr const char* kDefaultStyle =
    R"({"marker":"ring","color":[255,94,98],"size":"medium","seconds":4.0,"autoplay":true,"loop":false,"theme":"auto","branding":true,"quality":"balanced"})";

// Every field may be left out, so an empty object equals a default Style, and writing that gives
// all nine fields in a fixed order.
TEST(StyleJson, DefaultsAndTheirCompactForm) {
    auto s = json::from_json<Style>("{}");
    ASSERT_TRUE(s);
    EXPECT_EQ(*s, Style{});
    std::string out;
    Style{}.serialize_compact(out);
    EXPECT_EQ(out, kDefaultStyle);
}

// Lists the looser spellings the reader takes. Each one must end in the same value as the plain
// form.
TEST(StyleJson, Accepted) {
    struct Case {
        const char* text;
        Style expected;
    };
    Style ten;
    ten.seconds = 10.0f;
    Style dot;
    dot.marker = MarkerKind::Dot;
    // Each field differs from its default, so one that is skipped or swapped while reading shows
    // up in the comparison.
    Style all{MarkerKind::Number, {1, 2, 3}, MarkerSize::Large, 0.5f, false, true, PageTheme::Dark, false,
              GuideQuality::Lossless};
    // An integer is accepted for seconds, and a variant may be a string or a map with one null
    // entry. An array fills the fields in declaration order and may stop early, leaving defaults
    // for the rest, as ["dot"] does. The unknown key "colour" is ignored, so the colour keeps its
    // default. The last text lists the fields in reverse order and writes 0.5 as 5e-1.
    const Case cases[] = {
        {R"({"seconds": 10})", ten},
        {R"({"marker": {"dot": null}})", dot},
        {R"(["dot"])", dot},
        {R"({"colour": [1, 2, 3], "marker": "dot"})", dot},
        {R"(["number",[1,2,3],"large",0.5,false,true,"dark",false,"lossless"])", all},
        {R"({"quality":"lossless","branding":false,"theme":"dark","loop":true,"autoplay":false,"seconds":5e-1,"size":"large","color":[1,2,3],"marker":"number"})", all},
    };
    for (const auto& c : cases) {
        auto s = json::from_json<Style>(c.text);
        ASSERT_TRUE(s) << c.text << ": " << s.error().text();
        EXPECT_EQ(*s, c.expected) << c.text;
    }
    std::string out;
    ten.serialize_compact(out);
    // A whole number of seconds is written with ".0", so it stays a floating point number in the
    // file.
    EXPECT_NE(out.find(R"("seconds":10.0)"), std::string::npos);
}

// Messages are compared as complete strings, so any change of wording, of the order of variants or
// of the position breaks a case here.
TEST(StyleJson, Refused) {
    const Refused cases[] = {
        {"{\"marker\":\"Dot\"}",
         "unknown variant `Dot`, expected one of `ring`, `dot`, `pointer`, `hand`, `spotlight`, `number` at line 1 column 15"},
        {"{\"size\":\"huge\"}",
         "unknown variant `huge`, expected one of `small`, `medium`, `large` at line 1 column 14"},
        {"{\"quality\":\"best\"}",
         "unknown variant `best`, expected one of `small`, `balanced`, `sharp`, `lossless` at line 1 column 17"},
        {"{\"color\":[255,94]}",
         "invalid length 2, expected an array of length 3 at line 1 column 17"},
        {"{\"color\":[255,94,98,0]}",
         "trailing characters at line 1 column 21"},
        {"{\"color\":[256,0,0]}",
         "invalid value: integer `256`, expected u8 at line 1 column 13"},
        {"{\"color\":\"#ff0000\"}",
         "invalid type: string \"#ff0000\", expected an array of length 3 at line 1 column 18"},
        {"{\"seconds\":null}",
         "invalid type: null, expected f32 at line 1 column 15"},
        {"{\"seconds\":\"4\"}",
         "invalid type: string \"4\", expected f32 at line 1 column 14"},
        {"{\"color\":[1,2,3],\"color\":[1,2,3]}",
         "duplicate field `color` at line 1 column 24"},
        {"{\"autoplay\":1}",
         "invalid type: integer `1`, expected a boolean at line 1 column 13"},
        {"[\"dot\",\"x\"]",
         "invalid type: string \"x\", expected an array of length 3 at line 1 column 10"},
        {"[\"ring\",[1,2,3],\"small\",1,true,false,\"auto\",true,\"small\",1]",
         "trailing characters at line 1 column 58"},
        {"null",
         "invalid type: null, expected struct Style at line 1 column 4"},
        {"{\n  \"theme\": \"Dark\"\n}",
         "unknown variant `Dark`, expected one of `auto`, `light`, `dark` at line 2 column 17"},
    };
    for (const auto& c : cases) EXPECT_EQ(error_of<Style>(c.text), c.error) << c.text;
}

// JSON has no number for infinity. The writer puts the default 4.0 there and leaves the other
// fields alone, so the output stays readable.
TEST(StyleJson, NonFiniteSecondsWriteTheDefault) {
    Style s;
    s.seconds = std::numeric_limits<float>::infinity();
    std::string out;
    s.serialize_compact(out);
    EXPECT_EQ(out, kDefaultStyle);
}

// Covers the file, its steps, their actions and the edit data. version, title and steps are
// required, and a missing one is reported at the closing brace of its object, as in column 13 for
// {"version":2}.
TEST(GuideFileJson, Refused) {
    // An action is read to its end before its fields are checked against its kind. That is why the
    // wrong button "Left", which ends at column 90, is reported at column 101, the closing brace
    // of the action, while a second "kind" is reported at once at column 79. In array form the
    // kind comes first and is not counted: ["click","left"] has length 1 of 2. A step given as an
    // array has seven places; marker_hidden may be left out, so with three or four elements it is
    // the missing title that fails, both times as length 4.
    const Refused cases[] = {
        {"{\"version\":2}",
         "missing field `title` at line 1 column 13"},
        {"{\"title\":\"t\",\"steps\":[]}",
         "missing field `version` at line 1 column 24"},
        {"{\"version\":2,\"title\":\"t\"}",
         "missing field `steps` at line 1 column 25"},
        {"{\"version\":-1,\"title\":\"t\",\"steps\":[]}",
         "invalid value: integer `-1`, expected u32 at line 1 column 13"},
        {"{\"version\":2,\"title\":\"t\",\"seconds\":\"4\",\"steps\":[]}",
         "invalid type: string \"4\", expected f32 at line 1 column 38"},
        {"{\"version\":2,\"title\":\"t\",\"style\":5,\"steps\":[]}",
         "invalid type: integer `5`, expected struct Style at line 1 column 34"},
        {"[2,\"t\"]",
         "invalid length 2, expected struct GuideFile with 5 elements at line 1 column 7"},
        {"[2,\"t\",null,null,[],1]",
         "trailing characters at line 1 column 21"},
        {"5",
         "invalid type: integer `5`, expected struct GuideFile at line 1 column 1"},
        {"{\"version\":2,\"title\":\"t\",\"steps\":[]} x",
         "trailing characters at line 1 column 38"},
        {"{\"version\":2,\"title\":\"t\",\"steps\":{}}",
         "invalid type: map, expected a sequence at line 1 column 33"},
        {"{\"version\":2,\"title\":\"t\",\"steps\":[{\"shot\":\"a.png\",\"action\":{\"kind\":\"scroll\"},\"title\":\"s\"}]}",
         "unknown variant `scroll`, expected one of `click`, `type`, `key` at line 1 column 75"},
        {"{\"version\":2,\"title\":\"t\",\"steps\":[{\"shot\":\"a.png\",\"action\":{\"kind\":\"click\",\"button\":\"left\"},\"title\":\"s\"}]}",
         "missing field `count` at line 1 column 91"},
        {"{\"version\":2,\"title\":\"t\",\"steps\":[{\"shot\":\"a.png\",\"action\":{\"button\":\"left\",\"count\":1},\"title\":\"s\"}]}",
         "missing field `kind` at line 1 column 86"},
        {"{\"version\":2,\"title\":\"t\",\"steps\":[{\"shot\":\"a.png\",\"action\":{\"kind\":\"key\",\"kind\":\"key\"},\"title\":\"s\"}]}",
         "duplicate field `kind` at line 1 column 79"},
        {"{\"version\":2,\"title\":\"t\",\"steps\":[{\"shot\":\"a.png\",\"action\":{\"kind\":5},\"title\":\"s\"}]}",
         "invalid type: integer `5`, expected variant identifier at line 1 column 68"},
        {"{\"version\":2,\"title\":\"t\",\"steps\":[{\"shot\":\"a.png\",\"action\":\"click\",\"title\":\"s\"}]}",
         "invalid type: string \"click\", expected internally tagged enum Action at line 1 column 66"},
        {"{\"version\":2,\"title\":\"t\",\"steps\":[{\"shot\":\"a.png\",\"action\":null,\"title\":\"s\"}]}",
         "invalid type: null, expected internally tagged enum Action at line 1 column 63"},
        {"{\"version\":2,\"title\":\"t\",\"steps\":[{\"shot\":\"a.png\",\"action\":[],\"title\":\"s\"}]}",
         "missing field `kind` at line 1 column 61"},
        {"{\"version\":2,\"title\":\"t\",\"steps\":[{\"shot\":\"a.png\",\"action\":[\"click\",\"left\"],\"title\":\"s\"}]}",
         "invalid length 1, expected struct variant Action::Click with 2 elements at line 1 column 75"},
        {"{\"version\":2,\"title\":\"t\",\"steps\":[{\"shot\":\"a.png\",\"action\":[\"click\",\"left\",1,2],\"title\":\"s\"}]}",
         "invalid length 3, expected 2 elements in sequence at line 1 column 79"},
        {"{\"version\":2,\"title\":\"t\",\"steps\":[{\"shot\":\"a.png\",\"action\":[\"key\"],\"title\":\"s\"}]}",
         "invalid length 0, expected struct variant Action::Key with 1 element at line 1 column 66"},
        {"{\"version\":2,\"title\":\"t\",\"steps\":[{\"shot\":\"a.png\",\"action\":{\"kind\":\"click\",\"button\":\"Left\",\"count\":1},\"title\":\"s\"}]}",
         "unknown variant `Left`, expected one of `left`, `right`, `middle` at line 1 column 101"},
        {"{\"version\":2,\"title\":\"t\",\"steps\":[{\"shot\":\"a.png\",\"action\":{\"kind\":\"click\",\"button\":7,\"count\":1},\"title\":\"s\"}]}",
         "invalid type: integer `7`, expected string or map at line 1 column 96"},
        {"{\"version\":2,\"title\":\"t\",\"steps\":[{\"shot\":\"a.png\",\"action\":{\"kind\":\"click\",\"button\":{},\"count\":1},\"title\":\"s\"}]}",
         "invalid value: map, expected map with a single key at line 1 column 97"},
        {"{\"version\":2,\"title\":\"t\",\"steps\":[{\"shot\":\"a.png\",\"action\":{\"kind\":\"click\",\"button\":{\"left\":0},\"count\":1},\"title\":\"s\"}]}",
         "invalid type: integer `0`, expected unit at line 1 column 105"},
        {"{\"version\":2,\"title\":\"t\",\"steps\":[{\"shot\":\"a.png\",\"action\":{\"kind\":\"click\",\"button\":\"left\",\"count\":1.5},\"title\":\"s\"}]}",
         "invalid type: floating point `1.5`, expected u32 at line 1 column 103"},
        {"{\"version\":2,\"title\":\"t\",\"steps\":[{\"shot\":\"a.png\",\"action\":{\"kind\":\"click\",\"button\":\"left\",\"count\":-2},\"title\":\"s\"}]}",
         "invalid value: integer `-2`, expected u32 at line 1 column 102"},
        {"{\"version\":2,\"title\":\"t\",\"steps\":[{\"shot\":\"a.png\",\"action\":{\"kind\":\"click\",\"button\":\"left\",\"count\":1,\"count\":2},\"title\":\"s\"}]}",
         "duplicate field `count` at line 1 column 111"},
        {"{\"version\":2,\"title\":\"t\",\"steps\":[{\"shot\":\"a.png\",\"action\":{\"kind\":\"type\",\"text\":null},\"title\":\"s\"}]}",
         "invalid type: null, expected a string at line 1 column 86"},
        {"{\"version\":2,\"title\":\"t\",\"steps\":[{\"shot\":\"a.png\",\"action\":{\"kind\":\"type\",\"text\":\"a\",\"then\":5},\"title\":\"s\"}]}",
         "invalid type: integer `5`, expected a string at line 1 column 94"},
        {"{\"version\":2,\"title\":\"t\",\"steps\":[{\"shot\":\"a.png\",\"action\":{\"kind\":\"key\",\"combo\":\"x\"}}]}",
         "missing field `title` at line 1 column 86"},
        {"{\"version\":2,\"title\":\"t\",\"steps\":[{\"action\":{\"kind\":\"key\",\"combo\":\"x\"}}]}",
         "missing field `shot` at line 1 column 71"},
        {"{\"version\":2,\"title\":\"t\",\"steps\":[{\"shot\":\"a.png\",\"action\":{\"kind\":\"key\",\"combo\":\"x\"},\"marker\":[0.5],\"title\":\"s\"}]}",
         "invalid length 1, expected an array of length 2 at line 1 column 100"},
        {"{\"version\":2,\"title\":\"t\",\"steps\":[{\"shot\":\"a.png\",\"action\":{\"kind\":\"key\",\"combo\":\"x\"},\"marker\":[0.5,0.5,1],\"title\":\"s\"}]}",
         "trailing characters at line 1 column 105"},
        {"{\"version\":2,\"title\":\"t\",\"steps\":[{\"shot\":\"a.png\",\"action\":{\"kind\":\"key\",\"combo\":\"x\"},\"marker_hidden\":null,\"title\":\"s\"}]}",
         "invalid type: null, expected a boolean at line 1 column 106"},
        {"{\"version\":2,\"title\":\"t\",\"steps\":[{\"shot\":\"a.png\",\"action\":{\"kind\":\"key\",\"combo\":\"x\"},\"title\":\"s\",\"edit\":{\"original\":\"o.png\"}}]}",
         "missing field `project` at line 1 column 125"},
        {"{\"version\":2,\"title\":\"t\",\"steps\":[{\"shot\":\"a.png\",\"action\":{\"kind\":\"key\",\"combo\":\"x\"},\"title\":\"s\",\"edit\":[]}]}",
         "invalid length 0, expected struct EditFile with 2 elements at line 1 column 107"},
        {"{\"version\":2,\"title\":\"t\",\"steps\":[{\"shot\":\"a.png\",\"action\":{\"kind\":\"key\",\"combo\":\"x\"},\"title\":\"s\",\"edit\":\"o\"}]}",
         "invalid type: string \"o\", expected struct EditFile at line 1 column 108"},
        {"{\"version\":2,\"title\":\"t\",\"steps\":[[\"a.png\",[\"key\",\"x\"],null,false]]}",
         "invalid length 4, expected struct StepFile with 7 elements at line 1 column 66"},
        {"{\"version\":2,\"title\":\"t\",\"steps\":[[\"a.png\",[\"key\",\"x\"],null]]}",
         "invalid length 4, expected struct StepFile with 7 elements at line 1 column 60"},
        {"{\"version\":2,\"title\":\"t\",\"steps\":[[\"a.png\",[\"key\",\"x\"],null,false,\"s\",\"n\",null,1]]}",
         "trailing characters at line 1 column 80"},
        {"{\"version\":2,\"title\":\"t\",\"steps\":[5]}",
         "invalid type: integer `5`, expected struct StepFile at line 1 column 35"},
    };
    // The input text is printed with a failure, since it is the only thing that tells the cases
    // apart.
    for (const auto& c : cases) EXPECT_EQ(error_of<GuideFile>(c.text), c.error) << c.text;
}

// The smallest accepted file. style and seconds stay unset here instead of taking defaults, so
// later code can tell absent from given.
TEST(GuideFileJson, MinimalDocument) {
    auto g = GuideFile::from_json(R"({"version":2,"title":"t","steps":[]})");
    ASSERT_TRUE(g) << g.error().text();
    EXPECT_FALSE(g->style);
    EXPECT_FALSE(g->seconds);
    EXPECT_TRUE(g->steps.empty());
    // Reading does not judge the version: any u32 passes, up to its largest value 4294967295.
    for (const char* version : {"1", "7", "4294967295"}) {
        auto v = GuideFile::from_json(std::string(R"({"version":)") + version + R"(,"title":"t","steps":[]})");
        ASSERT_TRUE(v) << version;
    }
    // The array form has to name all five places, with null for the style and seconds that the
    // object form simply leaves out.
    auto arr = GuideFile::from_json(R"([2,"t",null,null,[]])");
    ASSERT_TRUE(arr);
    EXPECT_EQ(*arr, *g);
    // White space after the document is fine, unlike the stray "x" refused in the test above.
    EXPECT_TRUE(GuideFile::from_json("{\"version\":2,\"title\":\"t\",\"steps\":[]}\n"));
}

// Checks how the seconds of a loaded guide are chosen from the two places that can hold them, and
// then limited.
TEST(GuideFileJson, LoadingRulesForTheStyle) {
    struct Case {
        const char* text;
        float seconds;
    };
    // A value at the top level wins over the one in the style, and the result is brought into the
    // range 1 to 30. So 0.5 next to a style of 4 gives 1, 45 gives 30, and 0 inside the style
    // gives 1. A null at the top level counts as absent, which lets the style's 12.5 through, and
    // with neither given the default 4 applies.
    const Case cases[] = {
        {R"({"version":2,"title":"t","style":null,"steps":[]})", 4.0f},
        {R"({"version":2,"title":"t","seconds":0.5,"style":{"seconds":4},"steps":[]})", 1.0f},
        {R"({"version":2,"title":"t","seconds":45,"steps":[]})", 30.0f},
        {R"({"version":2,"title":"t","style":{"seconds":0},"steps":[]})", 1.0f},
        {R"({"version":2,"title":"t","seconds":null,"style":{"seconds":12.5},"steps":[]})", 12.5f},
    };
    for (const auto& c : cases) {
        auto g = GuideFile::from_json(c.text);
        ASSERT_TRUE(g) << c.text << ": " << g.error().text();
        EXPECT_EQ(loaded_style(*g).seconds, c.seconds) << c.text;
    }
}

// Reads steps in several loose spellings, then checks that they are written in one fixed form that
// reads back to the same value.
TEST(GuideFileJson, StepsReadAndWriteBack) {
    // The first step has its action fields out of order, an unknown "extra" and no marker or note.
    // The second has an integer in its marker and a null edit. The third is an array that stops
    // after the title. The fourth spells its button as a map and gives the project's effects as an
    // array.
    const char* text = R"({"version":2,"title":"t","steps":[
        {"shot":"a.png","action":{"count":2,"button":"left","kind":"click","extra":[1]},"title":"one","marker_hidden":false},
        {"shot":"b.png","action":{"kind":"type","text":"abc"},"marker":[0.25,1],"title":"two","note":"n","edit":null},
        ["c.png",["click","right",1],null,true,"three"],
        {"shot":"d.png","action":{"kind":"click","button":{"middle":null},"count":1},"title":"four",
         "edit":{"original":"o.png","project":{"annotations":[],"effects":[0,[0,0,0,255],false],"next_step":1}}}
    ]})";
    auto g = GuideFile::from_json(text);
    ASSERT_TRUE(g) << g.error().text();
    ASSERT_EQ(g->steps.size(), 4u);
    // The kind is found even though it comes after the fields that depend on it, and "extra"
    // leaves no trace.
    EXPECT_EQ(g->steps[0].action, (Action{Action::Click{MouseButton::Left, 2}}));
    EXPECT_FALSE(g->steps[0].marker);
    // A missing note reads as an empty string, so absent and empty are the same afterwards.
    EXPECT_EQ(g->steps[0].note, "");
    EXPECT_EQ(g->steps[1].action, (Action{Action::Type{"abc", std::nullopt}}));
    // The integer 1 in the file becomes 1.0, and it is written back that way below.
    EXPECT_EQ(g->steps[1].marker, (Marker{0.25f, 1.0f}));
    EXPECT_EQ(g->steps[2].action, (Action{Action::Click{MouseButton::Right, 1}}));
    EXPECT_TRUE(g->steps[2].marker_hidden);
    // Guards the dereference in the next line.
    ASSERT_TRUE(g->steps[3].edit);
    EXPECT_EQ(g->steps[3].edit->original, "o.png");

    auto compact = g->to_json_compact();
    ASSERT_TRUE(compact);
    // A missing style or marker is written as null, and the note is written even when empty.
    // marker_hidden appears only when true and edit only when set. The effects given as an array
    // come out as an object with named fields.
    EXPECT_EQ(*compact,
              R"({"version":2,"title":"t","style":null,"steps":[)"
              R"({"shot":"a.png","action":{"kind":"click","button":"left","count":2},"marker":null,"title":"one","note":""},)"
              R"({"shot":"b.png","action":{"kind":"type","text":"abc"},"marker":[0.25,1.0],"title":"two","note":"n"},)"
              R"({"shot":"c.png","action":{"kind":"click","button":"right","count":1},"marker":null,"marker_hidden":true,"title":"three","note":""},)"
              R"({"shot":"d.png","action":{"kind":"click","button":"middle","count":1},"marker":null,"title":"four","note":"",)"
              R"("edit":{"original":"o.png","project":{"annotations":[],"effects":{"border_width":0.0,"border_color":[0,0,0,255],"shadow":false},"next_step":1}}}]})");
    auto back = GuideFile::from_json(*compact);
    ASSERT_TRUE(back);
    // Equality with the first reading shows that the fields left out above lose nothing, because
    // their absence reads back as the same value.
    EXPECT_EQ(*back, *g);
}

// Fixes the indented form byte by byte, so a change of layout or field order shows up as a
// failure.
TEST(GuideFileJson, PrettyLayout) {
    GuideFile g;
    g.title = "Guide";
    g.style = Style{};
    // marker_hidden is false and edit is empty, so neither key appears in the text below, while
    // the empty note does.
    g.steps.push_back(StepFile{"0123456789abcdef.png", Action{Action::Type{"hi", "Enter"}}, Marker{0.5f, 0.1f},
                               false, "Type", "", std::nullopt});
    g.seconds = 3.0f;  // never written
    auto text = g.to_json_pretty();
    ASSERT_TRUE(text);
    // Two spaces per level, one array element to a line and no newline at the end. The version is
    // 2 although the test never sets it. 0.1f is written as 0.1, the short form that reads back to
    // the same float, not as its longer exact value.
    EXPECT_EQ(*text,
              "{\n"
              "  \"version\": 2,\n"
              "  \"title\": \"Guide\",\n"
              "  \"style\": {\n"
              "    \"marker\": \"ring\",\n"
              "    \"color\": [\n"
              "      255,\n"
              "      94,\n"
              "      98\n"
              "    ],\n"
              "    \"size\": \"medium\",\n"
              "    \"seconds\": 4.0,\n"
              "    \"autoplay\": true,\n"
              "    \"loop\": false,\n"
              "    \"theme\": \"auto\",\n"
              "    \"branding\": true,\n"
              "    \"quality\": \"balanced\"\n"
              "  },\n"
              "  \"steps\": [\n"
              "    {\n"
              "      \"shot\": \"0123456789abcdef.png\",\n"
              "      \"action\": {\n"
              "        \"kind\": \"type\",\n"
              "        \"text\": \"hi\",\n"
              "        \"then\": \"Enter\"\n"
              "      },\n"
              "      \"marker\": [\n"
              "        0.5,\n"
              "        0.1\n"
              "      ],\n"
              "      \"title\": \"Type\",\n"
              "      \"note\": \"\"\n"
              "    }\n"
              "  ]\n"
              "}");
    auto back = GuideFile::from_json(*text);
    ASSERT_TRUE(back);
    // The writer leaves seconds out, so the value read back has none. The original has to lose it
    // too before the two can be equal.
    g.seconds.reset();
    EXPECT_EQ(*back, g);
    GuideFile empty;
    empty.title = "e";
    // An empty array stays on one line as [], and an unset style is still written as null.
    EXPECT_EQ(*empty.to_json_pretty(), "{\n  \"version\": 2,\n  \"title\": \"e\",\n  \"style\": null,\n  \"steps\": []\n}");
}

// Tests the marker writer on its own, because a marker with an infinite coordinate would be
// awkward to reach through a file.
TEST(GuideFileJson, MarkerField) {
    struct Case {
        std::optional<Marker> marker;
        const char* text;
    };
    const float inf = std::numeric_limits<float>::infinity();
    // One coordinate that is not finite turns the whole marker into null. Writing null for just
    // that number would give an array the reader refuses.
    const Case cases[] = {
        {std::nullopt, R"({"marker":null})"},
        {Marker{0.5f, 1.0f}, R"({"marker":[0.5,1.0]})"},
        {Marker{inf, 0.5f}, R"({"marker":null})"},
    };
    for (const auto& c : cases) {
        std::string out;
        json::Writer w(out, json::Layout::Compact);
        // The function writes the key as well as the value, so it has to be called inside an open
        // object.
        w.begin_object();
        serialize_marker_field(w, c.marker);
        w.end_object();
        // Compared only after end_object, when the writer has put the closing brace into out.
        EXPECT_EQ(out, c.text);
    }
}

}  // namespace
}  // namespace kivo::guide
