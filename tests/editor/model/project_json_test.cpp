/*
 * Fixes the JSON form of saved projects: what is written byte for byte, which looser forms are
 * read, and the exact wording and position of each refusal listed. Texts go through the reader and
 * are compared with values built in code, and those values are written again and compared with
 * text. A change to field order, number format or error wording therefore fails here. Embedded
 * pictures take the longest path, from base64 through a picture decoder to shared pixels, and
 * leave as PNG.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <span>

#include "core/base64.hpp"
#include "core/bmp_writer.hpp"
#include "editor/model/model_json.hpp"
#include "test_support/json_errors.hpp"

namespace kivo::editor::model {
namespace {

using test_support::error_of;
using test_support::Refused;

// A failed write is reported here and yields an empty string, so the caller's comparison fails as
// well. EXPECT is used because gtest's ASSERT macros return without a value and cannot stand in a
// function that returns a string.
template <typename T>
std::string compact(const T& v) {
    auto r = json::to_json(v, json::Layout::Compact);
    EXPECT_TRUE(r);
    return r ? *r : "";
}

// Each pixel differs from the others, so swapped rows, columns or channels show up in a
// comparison: red is 0, 40 or 80 by column and green 0 or 100 by row. The middle column has alpha
// 128, which reveals a format or conversion that drops or multiplies in the alpha.
RgbaImage small_picture() {
    RgbaImage img = RgbaImage::filled(3, 2, 0);
    for (std::uint32_t y = 0; y < 2; ++y)
        for (std::uint32_t x = 0; x < 3; ++x) {
            auto* p = img.at(x, y);
            p[0] = static_cast<std::uint8_t>(40 * x);
            p[1] = static_cast<std::uint8_t>(100 * y);
            p[2] = 7;
            p[3] = static_cast<std::uint8_t>(x == 1 ? 128 : 255);
        }
    return img;
}

// The canonical compact form: keys in this order, no white space, floats with a decimal point even
// when whole (10.0), and colours and counters as plain integers. Points are written as objects
// with x and y, though arrays are read too.
constexpr const char* kExample =
    R"({"annotations":[{"kind":{"Rect":{"a":{"x":10.0,"y":20.0},"b":{"x":110.0,"y":60.0}}},"color":[255,0,0,255],"width":4.0,"filled":false,"rotation":0.5}],"effects":{"border_width":0.0,"border_color":[0,0,0,255],"shadow":false},"next_step":1})";

TEST(ProjectJson, ExampleReadsAndWritesBackByteForByte) {
    auto p = Project::from_json(kExample);
    ASSERT_TRUE(p) << p.error().text();
    ASSERT_EQ(p->annotations.size(), 1u);
    const Annotation& a = p->annotations[0];
    ASSERT_NE(a.kind.get<Kind::Rect>(), nullptr);
    EXPECT_EQ(*a.kind.get<Kind::Rect>(), (Kind::Rect{{10, 20}, {110, 60}}));
    EXPECT_EQ(a.color, (Rgba{255, 0, 0, 255}));
    EXPECT_EQ(a.width, 4.0f);
    EXPECT_EQ(a.rotation, 0.5f);
    EXPECT_EQ(p->next_step, 1u);
    std::string out;
    ASSERT_TRUE(p->serialize_compact(out));
    EXPECT_EQ(out, kExample);
}

// The rotation is left out when it compares equal to zero, which negative zero also does.
// Not-a-number compares unequal to everything, so it is written, and JSON has no such number, so
// it becomes null. A missing rotation reads back as 0.
TEST(ProjectJson, RotationIsLeftOutAtZero) {
    Annotation a{Kind{Kind::Line{{0, 0}, {1, 1}}}, {1, 2, 3, 4}, 2.0f, true, 0.0f};
    const std::string upright =
        R"({"kind":{"Line":{"a":{"x":0.0,"y":0.0},"b":{"x":1.0,"y":1.0}}},"color":[1,2,3,4],"width":2.0,"filled":true})";
    EXPECT_EQ(compact(a), upright);
    a.rotation = -0.0f;
    EXPECT_EQ(compact(a), upright);
    a.rotation = std::numeric_limits<float>::quiet_NaN();
    // The expected text is the upright one without its closing brace, followed by the extra field
    // and a new brace.
    EXPECT_EQ(compact(a), upright.substr(0, upright.size() - 1) + R"(,"rotation":null})");
    auto back = json::from_json<Annotation>(upright);
    ASSERT_TRUE(back);
    EXPECT_EQ(back->rotation, 0.0f);
}

// The fields may also stand in an array, in the order kind, colour, width, filled, rotation. Just
// the last may be missing, and then it is 0; three elements are refused, as the cases below show.
// Whole numbers are accepted for floats, so 4 and 4.0 give the same width.
TEST(ProjectJson, AnnotationArrayForm) {
    const std::string kind = R"({"Line":{"a":[0,0],"b":[1,1]}})";
    auto four = json::from_json<Annotation>("[" + kind + ",[1,2,3,4],4.0,false]");
    ASSERT_TRUE(four) << four.error().text();
    EXPECT_EQ(four->rotation, 0.0f);
    EXPECT_EQ(four->width, 4.0f);
    auto five = json::from_json<Annotation>("[" + kind + ",[1,2,3,4],4,false,0.5]");
    ASSERT_TRUE(five);
    EXPECT_EQ(five->rotation, 0.5f);
}

// Columns count from 1, and where they fall depends on the error. A colour of three numbers is
// refused at its closing bracket, column 56. One of five is refused at the surplus fifth number,
// column 61, as trailing characters. The value 256 is refused at its last digit, column 59.
TEST(ProjectJson, RefusedAnnotations) {
    // Some refusals are less direct than their text suggests. Field names are case-sensitive and
    // unknown ones are skipped, so "A" in place of "a" is reported as a missing field. A rotation
    // may be absent but not null. Whole-number fields refuse 255.0 as well as 127.5, going by how
    // the number is written and not by its value. The lists of names in the unknown-variant
    // messages follow a fixed order, so adding a kind or a stamp changes these texts.
    const Refused cases[] = {
        {"{\"kind\":{\"Line\":{\"a\":[0,0],\"b\":[1,1]}},\"color\":[255,0,0],\"width\":1,\"filled\":false}",
         "invalid length 3, expected an array of length 4 at line 1 column 56"},
        {"{\"kind\":{\"Line\":{\"a\":[0,0],\"b\":[1,1]}},\"color\":[255,0,0,255,0],\"width\":1,\"filled\":false}",
         "trailing characters at line 1 column 61"},
        {"{\"kind\":{\"Line\":{\"a\":[0,0],\"b\":[1,1]}},\"color\":[255,0,0,256],\"width\":1,\"filled\":false}",
         "invalid value: integer `256`, expected u8 at line 1 column 59"},
        {"{\"kind\":{\"Line\":{\"a\":[0,0],\"b\":[1,1]}},\"color\":[255,0,0,-1],\"width\":1,\"filled\":false}",
         "invalid value: integer `-1`, expected u8 at line 1 column 58"},
        {"{\"kind\":{\"Line\":{\"a\":[0,0],\"b\":[1,1]}},\"color\":[255,0,0,127.5],\"width\":1,\"filled\":false}",
         "invalid type: floating point `127.5`, expected u8 at line 1 column 61"},
        {"{\"kind\":{\"Line\":{\"a\":[0,0],\"b\":[1,1]}},\"color\":[255,0,0,255.0],\"width\":1,\"filled\":false}",
         "invalid type: floating point `255.0`, expected u8 at line 1 column 61"},
        {"{\"kind\":{\"Line\":{\"a\":[0,0],\"b\":[1,1]}},\"color\":{\"r\":1},\"width\":1,\"filled\":false}",
         "invalid type: map, expected an array of length 4 at line 1 column 47"},
        {"{\"kind\":{\"Line\":{\"a\":[0,0],\"b\":[1,1]}},\"color\":[255,0,0,255],\"width\":null,\"filled\":false}",
         "invalid type: null, expected f32 at line 1 column 73"},
        {"{\"kind\":{\"Line\":{\"a\":[0,0],\"b\":[1,1]}},\"color\":[255,0,0,255],\"width\":\"4\",\"filled\":false}",
         "invalid type: string \"4\", expected f32 at line 1 column 72"},
        {"{\"kind\":{\"Line\":{\"a\":[0,0],\"b\":[1,1]}},\"color\":[255,0,0,255],\"width\":1,\"filled\":0}",
         "invalid type: integer `0`, expected a boolean at line 1 column 81"},
        {"{\"kind\":{\"Line\":{\"a\":[0,0],\"b\":[1,1]}},\"color\":[255,0,0,255],\"width\":1,\"filled\":false,\"rotation\":null}",
         "invalid type: null, expected f32 at line 1 column 101"},
        {"{\"kind\":{\"Line\":{\"a\":[0,0],\"b\":[1,1]}},\"kind\":{\"Line\":{\"a\":[0,0],\"b\":[1,1]}},\"color\":[255,0,0,255],\"width\":1,\"filled\":false}",
         "duplicate field `kind` at line 1 column 45"},
        {"{\"kind\":{\"Line\":{\"a\":[0,0],\"b\":[1,1]}},\"width\":1,\"filled\":false}",
         "missing field `color` at line 1 column 64"},
        {"{\"kind\":\"Rect\",\"color\":[255,0,0,255],\"width\":1,\"filled\":false}",
         "invalid type: unit variant, expected struct variant at line 1 column 14"},
        {"{\"kind\":\"Nope\",\"color\":[255,0,0,255],\"width\":1,\"filled\":false}",
         "unknown variant `Nope`, expected one of `Arrow`, `Line`, `Rect`, `Ellipse`, `Pen`, `Highlight`, `Text`, `Step`, `Blur`, `Spotlight`, `Magnify`, `Stamp`, `Fill`, `Image` at line 1 column 14"},
        {"{\"kind\":{\"rect\":{\"a\":[0,0],\"b\":[1,1]}},\"color\":[255,0,0,255],\"width\":1,\"filled\":false}",
         "unknown variant `rect`, expected one of `Arrow`, `Line`, `Rect`, `Ellipse`, `Pen`, `Highlight`, `Text`, `Step`, `Blur`, `Spotlight`, `Magnify`, `Stamp`, `Fill`, `Image` at line 1 column 15"},
        {"{\"kind\":{\"Rect\":{\"a\":[0,0],\"b\":[1,1]},\"Line\":{\"a\":[0,0],\"b\":[1,1]}},\"color\":[255,0,0,255],\"width\":1,\"filled\":false}",
         "expected value at line 1 column 37"},
        {"{\"kind\":{},\"color\":[255,0,0,255],\"width\":1,\"filled\":false}",
         "expected value at line 1 column 10"},
        {"{\"kind\":5,\"color\":[255,0,0,255],\"width\":1,\"filled\":false}",
         "expected value at line 1 column 9"},
        {"{\"kind\":null,\"color\":[255,0,0,255],\"width\":1,\"filled\":false}",
         "expected value at line 1 column 9"},
        {"{\"kind\":{\"Rect\":{\"A\":[0,0],\"b\":[1,1]}},\"color\":[255,0,0,255],\"width\":1,\"filled\":false}",
         "missing field `a` at line 1 column 37"},
        {"{\"kind\":{\"Rect\":[[0,0]]},\"color\":[255,0,0,255],\"width\":1,\"filled\":false}",
         "invalid length 1, expected struct variant Kind::Rect with 2 elements at line 1 column 23"},
        {"{\"kind\":{\"Rect\":[[0,0],[1,1],[2,2]]},\"color\":[255,0,0,255],\"width\":1,\"filled\":false}",
         "trailing characters at line 1 column 30"},
        {"{\"kind\":{\"Rect\":5},\"color\":[255,0,0,255],\"width\":1,\"filled\":false}",
         "invalid type: integer `5`, expected struct variant Kind::Rect at line 1 column 17"},
        {"{\"kind\":{\"Rect\":{\"a\":{\"x\":1},\"b\":[1,1]}},\"color\":[255,0,0,255],\"width\":1,\"filled\":false}",
         "missing field `y` at line 1 column 28"},
        {"{\"kind\":{\"Rect\":{\"a\":[1],\"b\":[1,1]}},\"color\":[255,0,0,255],\"width\":1,\"filled\":false}",
         "invalid length 1, expected struct P with 2 elements at line 1 column 24"},
        {"{\"kind\":{\"Rect\":{\"a\":\"p\",\"b\":[1,1]}},\"color\":[255,0,0,255],\"width\":1,\"filled\":false}",
         "invalid type: string \"p\", expected struct P at line 1 column 24"},
        {"{\"kind\":{\"Pen\":{\"pts\":5}},\"color\":[255,0,0,255],\"width\":1,\"filled\":false}",
         "invalid type: integer `5`, expected a sequence at line 1 column 23"},
        {"{\"kind\":{\"Pen\":[]},\"color\":[255,0,0,255],\"width\":1,\"filled\":false}",
         "invalid length 0, expected struct variant Kind::Pen with 1 element at line 1 column 17"},
        {"{\"kind\":{\"Fill\":{\"seed\":[0,0],\"tolerance\":1,\"area\":[[0,0]]}},\"color\":[255,0,0,255],\"width\":1,\"filled\":false}",
         "invalid length 1, expected a tuple of size 2 at line 1 column 58"},
        {"{\"kind\":{\"Fill\":{\"seed\":[0,0],\"tolerance\":1,\"area\":[[0,0],[1,1],[2,2]]}},\"color\":[255,0,0,255],\"width\":1,\"filled\":false}",
         "trailing characters at line 1 column 65"},
        {"{\"kind\":{\"Fill\":{\"seed\":[0,0],\"tolerance\":1,\"area\":{}}},\"color\":[255,0,0,255],\"width\":1,\"filled\":false}",
         "invalid type: map, expected a tuple of size 2 at line 1 column 51"},
        {"{\"kind\":{\"Step\":{\"pos\":[0,0],\"n\":-1,\"radius\":3}},\"color\":[255,0,0,255],\"width\":1,\"filled\":false}",
         "invalid value: integer `-1`, expected u32 at line 1 column 35"},
        {"{\"kind\":{\"Step\":{\"pos\":[0,0],\"n\":2.5,\"radius\":3}},\"color\":[255,0,0,255],\"width\":1,\"filled\":false}",
         "invalid type: floating point `2.5`, expected u32 at line 1 column 36"},
        {"{\"kind\":{\"Step\":{\"pos\":[0,0],\"n\":4294967296,\"radius\":3}},\"color\":[255,0,0,255],\"width\":1,\"filled\":false}",
         "invalid value: integer `4294967296`, expected u32 at line 1 column 43"},
        {"{\"kind\":{\"Blur\":{\"a\":[0,0],\"b\":[1,1],\"style\":\"Box\"}},\"color\":[255,0,0,255],\"width\":1,\"filled\":false}",
         "unknown variant `Box`, expected one of `Pixelate`, `Redact`, `Gaussian` at line 1 column 50"},
        {"{\"kind\":{\"Stamp\":{\"pos\":[0,0],\"size\":3,\"stamp\":\"check\"}},\"color\":[255,0,0,255],\"width\":1,\"filled\":false}",
         "unknown variant `check`, expected one of `Check`, `Cross`, `Warning`, `Question`, `Info`, `Plus`, `ThumbsUp`, `ThumbsDown`, `Smile`, `Sad`, `Heart`, `Star`, `Sparkle`, `Lightning`, `Idea`, `Flag`, `Pin`, `Bookmark`, `Eye`, `Lock`, `Clock`, `Target`, `Arrow`, `Play` at line 1 column 54"},
        {"{\"kind\":{\"Image\":{\"pos\":[0,0],\"w\":1,\"h\":1,\"img\":\"QQ\"}},\"color\":[255,0,0,255],\"width\":1,\"filled\":false}",
         "Invalid padding at line 1 column 53"},
        {"{\"kind\":{\"Image\":{\"pos\":[0,0],\"w\":1,\"h\":1,\"img\":5}},\"color\":[255,0,0,255],\"width\":1,\"filled\":false}",
         "invalid type: integer `5`, expected a string at line 1 column 49"},
        {"{\"kind\":{\"Text\":{\"pos\":[0,0],\"text\":\"a\",\"size\":3,\"background\":false,\"pos\":[1,1]}},\"color\":[255,0,0,255],\"width\":1,\"filled\":false}",
         "duplicate field `pos` at line 1 column 73"},
        {"[{\"Line\":{\"a\":[0,0],\"b\":[1,1]}},[255,0,0,255],4.0,false,0.5,1]",
         "trailing characters at line 1 column 61"},
        {"[{\"Line\":{\"a\":[0,0],\"b\":[1,1]}},[255,0,0,255],4.0]",
         "invalid length 3, expected struct Annotation with 5 elements at line 1 column 50"},
    };
    // The failing text is printed with the mismatch, since the table's entries carry no names.
    for (const auto& c : cases) EXPECT_EQ(error_of<Annotation>(c.text), c.error) << c.text;
}

// Missing fields are reported in the order annotations, effects, next_step: a text with next_step
// alone lacks both others, yet the message names annotations. After the project just white space
// may follow.
TEST(ProjectJson, RefusedProjects) {
    const Refused cases[] = {
        {"{\"annotations\":[],\"next_step\":1}",
         "missing field `effects` at line 1 column 32"},
        {"{\"next_step\":1}",
         "missing field `annotations` at line 1 column 15"},
        {"{\"annotations\":[],\"effects\":{\"border_width\":0.0,\"border_color\":[0,0,0,255],\"shadow\":false},\"next_step\":1.5}",
         "invalid type: floating point `1.5`, expected u32 at line 1 column 106"},
        {"{\"annotations\":[],\"effects\":{\"border_width\":0.0,\"border_color\":[0,0,0,255],\"shadow\":false},\"next_step\":1.0}",
         "invalid type: floating point `1.0`, expected u32 at line 1 column 106"},
        {"{\"annotations\":[],\"effects\":{\"border_width\":0.0,\"border_color\":[0,0,0,255],\"shadow\":false},\"next_step\":-1}",
         "invalid value: integer `-1`, expected u32 at line 1 column 105"},
        {"{\"annotations\":{},\"effects\":{\"border_width\":0.0,\"border_color\":[0,0,0,255],\"shadow\":false},\"next_step\":1}",
         "invalid type: map, expected a sequence at line 1 column 15"},
        {"{\"annotations\":[],\"effects\":{\"border_width\":0.0,\"border_color\":[0,0,0,255],\"shadow\":false},\"next_step\":1}x",
         "trailing characters at line 1 column 106"},
        {"{\"annotations\":[],\"effects\":{\"border_width\":0.0,\"border_color\":[0,0,0,255],\"shadow\":false},\"next_step\":1}\n{}",
         "trailing characters at line 2 column 1"},
        {"{\"annotations\":[],\"effects\":{\"border_width\":0.0,\"border_color\":[0,0,0,255]},\"next_step\":1}",
         "missing field `shadow` at line 1 column 75"},
        {"{\"annotations\":[],\"effects\":[0.0,[0,0,0,255]],\"next_step\":1}",
         "invalid length 2, expected struct Effects with 3 elements at line 1 column 45"},
        {"[[]]",
         "invalid length 1, expected struct Project with 3 elements at line 1 column 4"},
        {"\"project\"",
         "invalid type: string \"project\", expected struct Project at line 1 column 9"},
        {"{\"annotations\":[],\"effects\":{\"border_width\":0.0,\"border_color\":[0,0,0,255],\"shadow\":false},\"next_step\":1,\"next_step\":2}",
         "duplicate field `next_step` at line 1 column 116"},
        {"{\n  \"annotations\": [\n    {\n      \"kind\": \"Arrow\"\n    }\n  ]\n}",
         "invalid type: unit variant, expected struct variant at line 5 column 5"},
    };
    for (const auto& c : cases) EXPECT_EQ(error_of<Project>(c.text), c.error) << c.text;
}

// Four spellings of one project. Keys may come in another order, an unknown key such as "version"
// is skipped, structs may be arrays at either level, 2 and 2e0 both give the float 2.0, and white
// space may surround the tokens and the whole text.
TEST(ProjectJson, AcceptedProjects) {
    const char* accepted[] = {
        R"({"next_step":3,"version":2,"effects":{"shadow":true,"border_color":[1,2,3,4],"border_width":2},"annotations":[]})",
        R"([[],[2,[1,2,3,4],true],3])",
        "{\"annotations\":[],\"effects\":[2.0,[1,2,3,4],true],\"next_step\":3}\n",
        " \t\r\n{ \"annotations\" : [ ] , \"effects\" : { \"border_width\" : 2e0 , \"border_color\" : [ 1 , 2 , 3 , 4 ] , \"shadow\" : true } , \"next_step\" : 3 } \n",
    };
    const Project expected{{}, Effects{2.0f, {1, 2, 3, 4}, true}, 3};
    for (const char* text : accepted) {
        auto p = Project::from_json(text);
        ASSERT_TRUE(p) << text << ": " << p.error().text();
        EXPECT_EQ(*p, expected) << text;
    }
    // However a project was spelled when read, writing it gives the one canonical form.
    std::string out;
    ASSERT_TRUE(expected.serialize_compact(out));
    EXPECT_EQ(out, R"({"annotations":[],"effects":{"border_width":2.0,"border_color":[1,2,3,4],"shadow":true},"next_step":3})");
}

// The files a save wrote beside the project: full 64-bit values, in both layouts.
TEST(ProjectJson, SavedFilesReadAndWriteBack) {
    // The first value is the largest 64-bit unsigned number. A double holds 53 bits of precision,
    // so a reader or writer that passed it through floating point would change it.
    const std::string text =
        R"({"annotations":[],"effects":{"border_width":2.0,"border_color":[1,2,3,4],"shadow":true},"next_step":3,)"
        R"("saved":{"picture":18446744073709551615,"original":1}})";
    const Project expected{{}, Effects{2.0f, {1, 2, 3, 4}, true}, 3, SavedFiles{18446744073709551615ull, 1}};
    // In the array layout the saved files are an optional fourth element, itself an array with
    // picture first and original second.
    for (const char* form : {text.c_str(), "[[],[2,[1,2,3,4],true],3,[18446744073709551615,1]]"}) {
        auto p = Project::from_json(form);
        ASSERT_TRUE(p) << form << ": " << p.error().text();
        EXPECT_EQ(*p, expected) << form;
    }
    std::string out;
    ASSERT_TRUE(expected.serialize_compact(out));
    EXPECT_EQ(out, text);
    EXPECT_FALSE(Project::from_json(R"({"annotations":[],"effects":[2,[1,2,3,4],true],"next_step":3,"saved":{"picture":1}})"))
        << "both files or none";
}

// One of every kind, each in both layouts, reads back equal.
std::vector<Annotation> every_kind() {
    // The decoded picture will be a different object from this one, so the round trip below holds
    // only if pictures are compared by their pixels and not by their address.
    auto picture = std::make_shared<const RgbaImage>(small_picture());
    // Many values sit at an edge. The text mixes two-byte UTF-8 letters, quotes, a backslash, a
    // line break and a control character, so each way of escaping is used. The step number is the
    // largest 32-bit unsigned value, the fill's area holds the largest float, the line has a very
    // small one, and the highlight has no points. The kinds match the names in the unknown-variant
    // message above, so a new kind belongs in both places.
    std::vector<Kind> kinds = {
        Kind{Kind::Arrow{{1, 2}, {3, 4}}},
        Kind{Kind::Line{{0.1f, 0.2f}, {-3, 4e-7f}}},
        Kind{Kind::Rect{{10, 20}, {110, 60}}},
        Kind{Kind::Ellipse{{5, 5}, {6, 7}}},
        Kind{Kind::Pen{{{1, 1}, {2, 2}, {3, 5}}}},
        Kind{Kind::Highlight{{}}},
        Kind{Kind::Text{{4, 5}, "h\xC3\xA9llo \"q\" \\ / \n\x01 \xD7\xA9", 24.0f, true}},
        Kind{Kind::Step{{9, 9}, 4294967295u, 14.5f}},
        Kind{Kind::Blur{{0, 0}, {8, 8}, BlurStyle::Gaussian, 3.0f}},
        Kind{Kind::Spotlight{{1, 1}, {2, 2}}},
        Kind{Kind::Magnify{{1, 1}, {50, 50}, 2.5f}},
        Kind{Kind::Stamp{{3, 3}, 48.0f, StampShape::Play}},
        Kind{Kind::Fill{{2, 2}, 0.25f, {P{0, 0}, P{3.4028235e38f, 1}}}},
        Kind{Kind::Image{{7, 8}, 30.0f, 20.0f, picture}},
    };
    std::vector<Annotation> out;
    float r = 0;
    // Elements of a braced list are evaluated from left to right, so the fill flag sees r before
    // it grows. The first mark gets false and rotation 0.5; the fourth, with r at 1.5, is the
    // first one filled and has rotation 2.0. No rotation is zero, so the field is written for each
    // mark.
    for (auto& k : kinds) out.push_back(Annotation{std::move(k), {9, 8, 7, 6}, 3.0f, r > 1, r += 0.5f});
    return out;
}

// Reading back must give an equal project, and writing that again must give the same bytes. The
// second check catches a float written with too few or needlessly many digits, or an order of
// fields that depends on how the project was made.
TEST(ProjectJson, EveryKindRoundTripsInBothLayouts) {
    const Project project{every_kind(), Effects{1.5f, {0, 0, 0, 255}, true}, 5};
    for (auto layout : {json::Layout::Compact, json::Layout::Pretty}) {
        auto text = json::to_json(project, layout);
        ASSERT_TRUE(text) << text.error().text();
        auto back = Project::from_json(*text);
        ASSERT_TRUE(back) << back.error().text() << "\n" << *text;
        EXPECT_EQ(*back, project);
        auto again = json::to_json(*back, layout);
        ASSERT_TRUE(again);
        EXPECT_EQ(*again, *text);
    }
    auto pretty = json::to_json(project, json::Layout::Pretty);
    auto comp = json::to_json(project, json::Layout::Compact);
    // Removing the spaces and line breaks outside strings from the pretty text must leave exactly
    // the compact one, so the layouts may differ in white space and nothing else.
    std::string squeezed;
    bool in_string = false;
    for (std::size_t i = 0; i < pretty->size(); ++i) {
        const char c = (*pretty)[i];
        // A quote after a backslash is taken as escaped and does not end the string. This looks
        // back one character alone, so it relies on no string ending in a backslash, which would
        // be written as two backslashes before the closing quote. The text mark above has a space
        // after its backslash. The test for i == 0 keeps i - 1 from wrapping round.
        if (c == '"' && (i == 0 || (*pretty)[i - 1] != '\\')) in_string = !in_string;
        if (!in_string && (c == ' ' || c == '\n')) continue;
        squeezed += c;
    }
    EXPECT_EQ(squeezed, *comp);
}

// Indentation is two spaces a level with one space after each colon. An empty list stays closed on
// its line, a filled one puts each element on its own line, even the four numbers of a colour, and
// no line break ends the text.
TEST(ProjectJson, PrettyLayout) {
    const Project project{{Annotation{Kind{Kind::Pen{{}}}, {1, 2, 3, 4}, 2.0f, false, 0.0f}},
                          Effects{0.0f, {0, 0, 0, 255}, false}, 1};
    auto text = json::to_json(project, json::Layout::Pretty);
    ASSERT_TRUE(text);
    EXPECT_EQ(*text,
              "{\n"
              "  \"annotations\": [\n"
              "    {\n"
              "      \"kind\": {\n"
              "        \"Pen\": {\n"
              "          \"pts\": []\n"
              "        }\n"
              "      },\n"
              "      \"color\": [\n"
              "        1,\n"
              "        2,\n"
              "        3,\n"
              "        4\n"
              "      ],\n"
              "      \"width\": 2.0,\n"
              "      \"filled\": false\n"
              "    }\n"
              "  ],\n"
              "  \"effects\": {\n"
              "    \"border_width\": 0.0,\n"
              "    \"border_color\": [\n"
              "      0,\n"
              "      0,\n"
              "      0,\n"
              "      255\n"
              "    ],\n"
              "    \"shadow\": false\n"
              "  },\n"
              "  \"next_step\": 1\n"
              "}");
}

// A blur without a style is Pixelate and without a strength 50, and in the array form these may be
// dropped from the end. The old-looking name "Redact" is accepted and becomes Pixelate, so it is
// not written again. A plain name may also be given as an object holding null. Ranges are not
// checked on reading: a step radius of -1 comes through unchanged.
TEST(KindJson, DefaultsAliasesAndUnitForms) {
    struct Case {
        const char* text;
        Kind expected;
    };
    const Case cases[] = {
        {R"({"Blur":{"a":[0,0],"b":[1,1]}})", Kind{Kind::Blur{{0, 0}, {1, 1}, BlurStyle::Pixelate, 50.0f}}},
        {R"({"Blur":[[0,0],[1,1]]})", Kind{Kind::Blur{{0, 0}, {1, 1}, BlurStyle::Pixelate, 50.0f}}},
        {R"({"Blur":[[0,0],[1,1],"Gaussian"]})", Kind{Kind::Blur{{0, 0}, {1, 1}, BlurStyle::Gaussian, 50.0f}}},
        {R"({"Blur":{"style":"Redact","b":[1,1],"a":[0,0],"strength":7}})", Kind{Kind::Blur{{0, 0}, {1, 1}, BlurStyle::Pixelate, 7.0f}}},
        {R"({"Blur":{"a":[0,0],"b":[1,1],"style":{"Gaussian":null}}})", Kind{Kind::Blur{{0, 0}, {1, 1}, BlurStyle::Gaussian, 50.0f}}},
        {R"({"Stamp":{"pos":{"y":2,"x":1},"size":3,"stamp":{"Heart":null}}})", Kind{Kind::Stamp{{1, 2}, 3.0f, StampShape::Heart}}},
        {R"({"Pen":[[[0,0],{"x":1,"y":1,"z":0}]]})", Kind{Kind::Pen{{{0, 0}, {1, 1}}}}},
        {R"({"Step":{"pos":[1,2],"n":0,"radius":-1,"extra":{"a":[null]}}})", Kind{Kind::Step{{1, 2}, 0, -1.0f}}},
    };
    for (const auto& c : cases) {
        auto k = json::from_json<Kind>(c.text);
        ASSERT_TRUE(k) << c.text << ": " << k.error().text();
        EXPECT_EQ(*k, c.expected) << c.text;
    }
    // Defaults are written out in full, so a blur made in code with two corners matches one read
    // from a text that leaves out style and strength.
    EXPECT_EQ(compact(Kind{Kind::Blur{{0, 0}, {1, 1}}}),
              R"({"Blur":{"a":{"x":0.0,"y":0.0},"b":{"x":1.0,"y":1.0},"style":"Pixelate","strength":50.0}})");
}

// The picture's format is recognised from its bytes, as the JSON carries no name for it. PNG and
// 32-bit BMP both keep alpha, so the same pixels, including those with alpha 128, must come out of
// either.
TEST(KindJson, EmbeddedPictures) {
    const RgbaImage picture = small_picture();
    auto png = encode_png(picture);
    ASSERT_TRUE(png);
    auto bmp = encode_bmp(picture, BmpPixels::Rgba32);
    ASSERT_TRUE(bmp);
    for (const auto* bytes : {&*png, &*bmp}) {
        const std::string text =
            R"({"Image":{"pos":[1,2],"w":3,"h":2,"img":")" + base64::encode(*bytes) + R"("}})";
        auto k = json::from_json<Kind>(text);
        ASSERT_TRUE(k) << k.error().text();
        const auto* image = k->get<Kind::Image>();
        ASSERT_NE(image, nullptr);
        ASSERT_TRUE(image->img);
        EXPECT_EQ(*image->img, picture);
        // The reader keeps no reference of its own, so the pixels are freed with the last mark
        // that uses them. This has to be checked before the copy below, which raises the count.
        EXPECT_EQ(image->img.use_count(), 1);
        // Whatever came in, PNG goes out.
        const std::string out = compact(*k);
        // PNG files begin with the same fixed bytes, so their base64 text has a fixed beginning
        // too. Finding it shows that the BMP was encoded anew and not passed through.
        EXPECT_NE(out.find(R"("img":"iVBORw0KGgo)"), std::string::npos) << out;
        // Copies share the pixels.
        Kind copy = *k;
        EXPECT_EQ(copy.get<Kind::Image>()->img.get(), image->img.get());
    }
    std::string unpadded = base64::encode(*png);
    while (unpadded.back() == '=') unpadded.pop_back();
    // Base64 turns three bytes into four characters and pads when the length is no multiple of
    // three. If the encoded PNG happens to need no padding, stripping changed nothing and the text
    // is still valid, so there is no refusal to check.
    if (unpadded.size() % 4 != 0) {
        auto k = json::from_json<Kind>(R"({"Image":{"pos":[1,2],"w":3,"h":2,"img":")" + unpadded + R"("}})");
        ASSERT_FALSE(k);
        EXPECT_NE(k.error().text().find("Invalid padding"), std::string::npos);
    }
    // Four characters need no padding, so this passes the base64 step and is refused by the
    // picture decoding instead.
    auto garbage = json::from_json<Kind>(R"({"Image":{"pos":[1,2],"w":3,"h":2,"img":"AAAA"}})");
    EXPECT_FALSE(garbage);
}

// The CRC-32 that PNG uses, computed bit by bit without a table, lowest bit first, starting from
// all ones and inverted at the end. Speed does not matter for the few bytes it is given here.
std::uint32_t crc32(std::span<const std::uint8_t> bytes) {
    std::uint32_t crc = 0xFFFFFFFFu;
    for (std::uint8_t b : bytes) {
        crc ^= b;
        // Subtracting the low bit from zero gives a mask of all ones when that bit is set and zero
        // when it is not, so the polynomial is applied without a branch.
        for (int k = 0; k < 8; ++k) crc = (crc >> 1) ^ (0xEDB88320u & (0u - (crc & 1)));
    }
    return ~crc;
}

TEST(KindJson, PictureBeyondTheDecodeLimitIsRefused) {
    // A PNG header declaring 20000 x 20000 pixels (1.6 GB of RGBA), its checksum mended so that
    // the header is read and refused for its size alone.
    auto png = encode_png(RgbaImage::filled(1, 1, 0));
    ASSERT_TRUE(png);
    std::vector<std::uint8_t> huge = *png;
    // PNG stores numbers with the highest byte first: 0x4E20 is 78 * 256 + 32 = 20000, once for
    // the width and once for the height.
    const std::uint8_t dims[] = {0, 0, 0x4E, 0x20, 0, 0, 0x4E, 0x20};
    // The width starts at byte 16, after the 8-byte signature, the 4-byte chunk length and the
    // 4-byte chunk type.
    std::copy(std::begin(dims), std::end(dims), huge.begin() + 16);
    // A PNG checksum covers the chunk's type and data but not its length, hence bytes 12 to 28. It
    // has to be computed after the new size is in place and is stored right behind, at bytes 29 to
    // 32.
    const std::uint32_t crc = crc32(std::span(huge).subspan(12, 17));  // "IHDR" and its 13 bytes
    for (int i = 0; i < 4; ++i) huge[29 + i] = std::uint8_t(crc >> (24 - 8 * i));
    const std::string text = R"({"Image":{"pos":[1,2],"w":3,"h":2,"img":")" + base64::encode(huge) + R"("}})";
    auto k = json::from_json<Kind>(text);
    ASSERT_FALSE(k);
    // The reason comes with the decoder's context, so the refusal names the size limit.
    EXPECT_EQ(k.error().text(),
              "decoding the PNG picture: the picture is too large: 20000 x 20000 pixels would take more than "
              "512 MiB when decoded at line 1 column 143");
}

// Writing does not fail on a float that JSON cannot express, but the result is lost as a project:
// zoom has no default to fall back on and null is not a number. Column 67 is the last letter of
// null.
TEST(KindJson, NonFiniteFloatsWriteNullThatDoesNotReadBack) {
    Kind k{Kind::Magnify{{0, 0}, {1, 1}, std::numeric_limits<float>::infinity()}};
    const std::string text = compact(k);
    EXPECT_EQ(text, R"({"Magnify":{"a":{"x":0.0,"y":0.0},"b":{"x":1.0,"y":1.0},"zoom":null}})");
    EXPECT_EQ(error_of<Kind>(text), "invalid type: null, expected f32 at line 1 column 67");
}

}  // namespace
}  // namespace kivo::editor::model
