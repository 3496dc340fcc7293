/*
 * Checks the rules for export names and step times, then the controls that edit a guide's style.
 * The pure functions run through tables of input and expected result. The controls are drawn by a
 * PanelHarness with a simulated pointer, and each draw callback captures the test's own value by
 * reference, so a click or drag can be read from that value after the frame. The ring round a
 * swatch is looked for in the drawn vertices instead.
 */
#include "guide/editor/ui/style_controls.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <optional>
#include <set>

#include "guide/editor/ui/draw_list_probe.hpp"
#include "guide/editor/ui/guide_file_stem.hpp"
#include "guide/editor/ui/panel_harness.hpp"

namespace kivo::guide::editor {
namespace {

using test::PanelHarness;

// Forbidden characters, control characters and white space collapse to one space, and the ends are
// trimmed. The check for the default title comes after that cleaning and minds case: "  Untitled
// \t guide " gives no stem, while "untitled guide" keeps its own.
TEST(GuideFileStem, CleansTheTitle) {
    const struct {
        const char* title;
        std::optional<std::string> stem;
    } table[] = {
        {"Open: the/settings?page", "Open the settings page"},
        {"  Hello \t  world  ", "Hello world"},
        {"a\\b*c\"d<e>f|g", "a b c d e f g"},
        {"line\nbreak\r\nand\ttab", "line break and tab"},
        {"ctl\x01x\x7fy", "ctl x y"},
        {"nel\u0085nbsp\u00a0ideo\u3000ls\u2028end", "nel nbsp ideo ls end"},
        {"c1\u0090x", "c1 x"},
        {"Caf\u00e9 \U0001F600 Stra\u00dfe", "Caf\u00e9 \U0001F600 Stra\u00dfe"},
        {"", std::nullopt},
        {" :/?* \t\"<>| ", std::nullopt},
        {"Untitled guide", std::nullopt},
        {"  Untitled \t guide ", std::nullopt},
        {"Untitled guide 2", "Untitled guide 2"},
        {"untitled guide", "untitled guide"},
    };
    for (const auto& row : table) EXPECT_EQ(guide_file_stem(row.title), row.stem) << row.title;
}

// A title without a stem falls back to the page's file name. The web name gains ".html" unless it
// already ends so in either case. For the editable name only lower-case ".html" endings of the
// page go, repeated ones too: "a.html.html" gives "a.kivoguide", but "A.HTML" gives
// "A.HTML.kivoguide".
TEST(ExportNames, WebPageAndEditableGuide) {
    const std::filesystem::path page = "/home/u/Kivo/Kivo 2026-12-15 at 09.00.00.html";
    const struct {
        const char* title;
        std::filesystem::path page;
        const char* web, *editable;
    } table[] = {
        {"Set up: the printer", page, "Set up the printer.html", "Set up the printer.kivoguide"},
        {"Untitled guide", page, "Kivo 2026-12-15 at 09.00.00.html", "Kivo 2026-12-15 at 09.00.00.kivoguide"},
        {"  ", page, "Kivo 2026-12-15 at 09.00.00.html", "Kivo 2026-12-15 at 09.00.00.kivoguide"},
        {"Report.HTML", page, "Report.HTML", "Report.HTML.kivoguide"},
        {"notes.htm", page, "notes.htm.html", "notes.htm.kivoguide"},
        {"Untitled guide", "/tmp/a.html.html", "a.html.html", "a.kivoguide"},
        {"Untitled guide", "/tmp/A.HTML", "A.HTML", "A.HTML.kivoguide"},
        {"Untitled guide", "/tmp/", ".html", ".kivoguide"},
    };
    for (const auto& row : table) {
        SCOPED_TRACE(row.title);
        EXPECT_EQ(web_page_file_name(row.title, row.page), row.web);
        EXPECT_EQ(editable_guide_file_name(row.title, row.page), row.editable);
    }
}

// 7.74 doubled is 15.48, which rounds to 15 and gives 7.5; 7.76 doubled is 15.52, which gives 8.
// Values outside 2 to 12 end at the nearer limit.
TEST(StepSeconds, SnapsToHalfSecondsWithinTheRange) {
    const struct {
        float in, out;
    } table[] = {{0.0f, 2.0f}, {1.9f, 2.0f}, {2.2f, 2.0f},  {2.3f, 2.5f},   {4.0f, 4.0f},
                 {7.74f, 7.5f}, {7.76f, 8.0f}, {11.9f, 12.0f}, {40.0f, 12.0f}, {-3.0f, 2.0f}};
    for (const auto& row : table) EXPECT_FLOAT_EQ(snap_seconds(row.in), row.out) << row.in;
}

// Dragging across the slider's whole rail gives only half seconds from 2 to 12.
TEST(StepSeconds, TheSliderMovesInHalfSecondsAndStaysInRange) {
    float seconds = 4.0f;
    PanelHarness h([&](shell::Gui& gui) { step_seconds_slider(gui, seconds); });
    const ImVec2 slider = h.find_down_left(h.id_of("##seconds"));
    // The button has to go down while the pointer is on the slider, after a frame with it up.
    // ImGui then keeps the slider active while the drag leaves its rail.
    h.pointer(ImVec2(0, slider.y));
    h.frame();
    h.pointer(ImVec2(PanelHarness::kMargin + 2, slider.y), true);
    h.frame();
    std::set<float> seen;
    for (float x = -20; x <= PanelHarness::kWidth + 20; x += 3) {
        h.pointer(ImVec2(x, slider.y), true);
        h.frame();
        seen.insert(seconds);
        EXPECT_GE(seconds, 2.0f);
        EXPECT_LE(seconds, 12.0f);
        EXPECT_FLOAT_EQ(seconds * 2, std::round(seconds * 2)) << seconds;
    }
    EXPECT_TRUE(seen.contains(2.0f));
    EXPECT_TRUE(seen.contains(12.0f));
    // There are 21 half seconds from 2 to 12; asking for 15 leaves room for steps of 3 points to
    // skip a few.
    EXPECT_GE(seen.size(), 15u);
}

// A colour equal to a palette colour marks that swatch with the light ring;
// any other colour marks none.
TEST(MarkerColour, TheMatchingSwatchIsMarked) {
    constexpr ImU32 kRing = IM_COL32(236, 238, 243, 255);
    // The last row is one off in blue from the first, so a near match must not be ringed.
    const struct {
        Rgb8 colour;
        int marked;  // index into the palette, -1 for none
    } table[] = {{{47, 128, 255}, 2}, {{255, 94, 98}, 0}, {{236, 72, 153}, 5}, {{47, 128, 254}, -1}};
    for (const auto& row : table) {
        Rgb8 colour = row.colour;
        PanelHarness h([&](shell::Gui& gui) { marker_colour_picker(gui, colour); });
        ImDrawData* data = h.frame();
        const auto all = test::drawn_vertices(data);
        const auto ring = test::of_colour(all, kRing);
        // The swatches ringed: light vertices just outside a palette disc.
        std::set<int> marked;
        for (std::size_t i = 0; i < kMarkerPalette.size(); ++i) {
            // Swatches of 24 points, 6 apart, from the panel's margin.
            const float first = PanelHarness::kMargin + kSwatchSide / 2;
            const ImVec2 centre(first + float(i) * (kSwatchSide + 6), first);
            for (const auto& v : ring) {
                const float d = std::hypot(v.pos.x - centre.x, v.pos.y - centre.y);
                // Neighbouring centres lie 30 points apart, so a vertex within 14.5 of one is more
                // than 15 from the next and can't count for two swatches.
                if (d > 8.5f && d < 14.5f) marked.insert(int(i));
            }
        }
        EXPECT_EQ(marked, row.marked < 0 ? std::set<int>{} : std::set<int>{row.marked});
    }
}

TEST(MarkerColour, ASwatchClickSetsTheColour) {
    // Starts as the palette's first colour, so the loop's first click lands on the swatch already
    // chosen and must leave the colour alone.
    Rgb8 colour{255, 94, 98};
    PanelHarness h([&](shell::Gui& gui) { marker_colour_picker(gui, colour); });
    const ImVec2 coral = h.find_down_left(h.id_of("##swatch-Coral"));
    for (std::size_t i = 0; i < kMarkerPalette.size(); ++i) {
        const std::string name(kMarkerPalette[i].name);
        h.click(h.find_across(h.id_of("##swatch-" + name), coral));
        EXPECT_EQ(colour, kMarkerPalette[i].colour) << name;
    }
}

TEST(MarkerPicker, ClickingAKindSelectsItAndTheSelectedOneChangesNothing) {
    Style style;
    PanelHarness h([&](shell::Gui& gui) { marker_picker(gui, style); });
    const ImVec2 ring = h.find_down_left(h.id_of("##marker-Ring"));
    for (MarkerKind kind : kMarkerKinds) {
        const std::string label(marker_kind_label(kind));
        SCOPED_TRACE(label);
        const ImGuiID id = h.id_of("##marker-" + label);
        // A negative x means the button isn't on Ring's row; the search then repeats one row
        // lower.
        ImVec2 at = h.find_across(id, ring, false);
        if (at.x < 0) at = h.find_across(id, ImVec2(ring.x, ring.y + kMarkerButtonSide + 8));  // wrapped
        h.click(at);
        EXPECT_EQ(style.marker, kind);
        const Style before = style;
        // The second click compares the whole Style, so neither switching the marker off nor
        // touching another setting would pass.
        h.click(at);
        EXPECT_EQ(style, before);
    }
}

}  // namespace
}  // namespace kivo::guide::editor
