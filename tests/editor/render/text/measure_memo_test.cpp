// A long text mark is laid out once while it stays the same: its bounds are
// asked for many times a frame, and each layout of megabytes of text held the
// window. Any change of its bytes or size is measured afresh.

#include <gtest/gtest.h>

#include <string>

#include "editor/render/text/layout.hpp"
#include "editor/render/text/measure_memo.hpp"

namespace kivo::editor::render {
namespace {

struct Counted {
    int layouts = 0;
    MeasureMemo memo{[this](std::string_view text, float size) {
                         ++layouts;
                         return TextExtent{float(text.size()) * size, size};
                     },
                     2};
};

TEST(MeasureMemo, LaysOutATextOnceWhileItAndItsSizeStayTheSame) {
    const std::string long_text(200'000, 'w');
    std::string edited = long_text;
    edited[100'000] = 'i';  // same length, one byte changed
    struct Step {
        const char* what;
        const std::string* text;
        float size;
        int layouts_after;
    };
    const Step steps[] = {
        {"first", &long_text, 10, 1},
        {"unchanged, asked again", &long_text, 10, 1},
        {"unchanged, a third time", &long_text, 10, 1},
        {"another size", &long_text, 12, 2},
        {"the first size still known", &long_text, 10, 2},
        {"one byte changed", &edited, 10, 3},
        {"the oldest is let go: two are kept", &long_text, 12, 4},
    };
    Counted c;
    for (const Step& s : steps) {
        SCOPED_TRACE(s.what);
        EXPECT_EQ(c.memo(*s.text, s.size), (TextExtent{float(s.text->size()) * s.size, s.size}));
        EXPECT_EQ(c.layouts, s.layouts_after);
    }
}

// Whatever is remembered, a text measures as its lines do.
TEST(MeasureMemo, ALongTextMeasuresAsItsLongestLine) {
    std::string text(5000, 'm');
    const std::string line(6000, 'i');
    text += "\n" + line + "\nshort";
    const float longest = std::max(layout_line(std::string(5000, 'm'), 20).width, layout_line(line, 20).width);
    for (int i = 0; i < 2; ++i) {
        const auto [w, h] = measure_text(text, 20);
        EXPECT_FLOAT_EQ(w, longest);
        EXPECT_FLOAT_EQ(h, 3 * line_height(20));
    }
    text[10] = '\n';
    EXPECT_FLOAT_EQ(measure_text(text, 20).second, 4 * line_height(20)) << "a changed text was taken for the one remembered";
}

}  // namespace
}  // namespace kivo::editor::render
