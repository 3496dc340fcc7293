/*
 * Builds guide pages, writes them to a temporary directory and opens them in headless chromium, so
 * that the page's own scripts are tested along with its markup. The fragment after the page's
 * address picks the step to show, counted from one. Most checks search the DOM as chromium writes
 * it out after the scripts ran, and so depend on the exact order of attributes. The marker's place
 * is checked on the pixels of a screenshot.
 */
#include <gtest/gtest.h>

#include <fstream>

#include "core/image.hpp"
#include "chromium.hpp"
#include "guide/export/page.hpp"
#include "guide/guide_fixtures.hpp"
#include "test_support/files.hpp"
#include "test_support/temp_dir.hpp"

namespace kivo::guide::page_export {
namespace {

namespace fs = std::filesystem;
using guide::test::make_step;
using guide::test::solid_shot;

fs::path write_page(const fs::path& dir, const GuideDoc& doc) {
    ExportCache cache;
    auto html = build_page(doc, cache);
    EXPECT_TRUE(html) << html.error().full();
    const fs::path page = dir / "page.html";
    // The unnamed stream is destroyed at the end of this statement, which flushes and closes the
    // file before chromium is started on it.
    std::ofstream(page, std::ios::binary) << *html;
    return page;
}

std::size_t count_of(std::string_view text, std::string_view what) {
    std::size_t n = 0;
    // Moves on by one character, so overlapping matches count too: "aa" is found twice in "aaa".
    for (auto at = text.find(what); at != text.npos; at = text.find(what, at + 1)) ++n;
    return n;
}

TEST(PageInBrowser, PlaysEveryStep) {
    test_support::TempDir dir;
    GuideDoc doc;
    doc.title = "Three steps";
    // With autoplay on, the page could move past the step named in the fragment before the DOM is
    // written out.
    doc.style.autoplay = false;
    doc.steps.push_back(make_step(solid_shot(0xff0000ffu), "Open the menu"));
    doc.steps.push_back(make_step(solid_shot(0xff00ff00u), "Pick Save"));
    doc.steps.push_back(make_step(solid_shot(0xffff0000u), "Press Enter"));
    doc.steps[1].note = "It is near the top";
    const fs::path page = write_page(dir.path(), doc);

    test::Chromium chromium;
    for (std::size_t i = 0; i < doc.steps.size(); ++i) {
        const std::string dom = chromium.dump_dom(page, "#" + std::to_string(i + 1));
        ASSERT_FALSE(dom.empty()) << "chromium did not run";
        EXPECT_NE(dom.find("id=\"caption\" dir=\"auto\">" + doc.steps[i].title + "<"), std::string::npos) << dom;
        // The "<" right after the text makes this a match of the whole note; for a step with an
        // empty note the element must be there with nothing in it.
        EXPECT_NE(dom.find("id=\"note\" dir=\"auto\">" + doc.steps[i].note + "<"), std::string::npos);
        EXPECT_NE(dom.find("id=\"count\">" + std::to_string(i + 1) + " / 3<"), std::string::npos);
        EXPECT_EQ(count_of(dom, "<img "), 1u);  // the step's own picture
        EXPECT_NE(dom.find("<img alt=\"\" src=\"data:image/png;base64,"), std::string::npos);
        // Holds both ways: the last step must offer Done, and the earlier ones must not.
        EXPECT_EQ(dom.find(">Done<") != std::string::npos, i == 2);
    }
    // A fragment beyond the last step shows the last; one that is no number the first.
    EXPECT_NE(chromium.dump_dom(page, "#9").find("id=\"count\">3 / 3<"), std::string::npos);
    EXPECT_NE(chromium.dump_dom(page, "#x").find("id=\"count\">1 / 3<"), std::string::npos);
}

TEST(PageInBrowser, OneStepWithoutBrandingNeverPlays) {
    test_support::TempDir dir;
    GuideDoc doc;
    doc.title = "Alone";
    doc.style.branding = false;
    doc.style.theme = PageTheme::Dark;
    // A single step is first and last at once, hence Back and Next both disabled and the label
    // Done. Autoplay keeps its default here, yet the button must still read Play.
    doc.steps.push_back(make_step(solid_shot(0xff0000ffu), "Only step"));
    test::Chromium chromium;
    const std::string dom = chromium.dump_dom(write_page(dir.path(), doc));
    ASSERT_FALSE(dom.empty());
    EXPECT_NE(dom.find("data-theme=\"dark\""), std::string::npos);
    EXPECT_EQ(dom.find("Made with"), std::string::npos) << "no brand line";
    EXPECT_NE(dom.find("id=\"back\" type=\"button\" disabled"), std::string::npos);
    EXPECT_NE(dom.find("id=\"next\" type=\"button\" disabled"), std::string::npos);
    EXPECT_NE(dom.find("id=\"next-label\">Done<"), std::string::npos);
    EXPECT_NE(dom.find("id=\"play\" type=\"button\" aria-label=\"Play\""), std::string::npos) << "autoplay is off";
}

TEST(PageInBrowser, HostileTextsStayText) {
    test_support::TempDir dir;
    GuideDoc doc;
    doc.title = "{{DATA}}";
    doc.style.autoplay = false;
    // Each script would change the document's title if it ran, so finding the title still as
    // {{DATA}} shows that it did not. The title and the third caption look like a template's
    // placeholder and must come through as typed.
    const char* captions[] = {"<img src=x onerror=\"document.title='x'\">", "<script>document.title='y'</script>",
                              "{{DATA}}"};
    for (const char* c : captions) doc.steps.push_back(make_step(solid_shot(0xff808080u), c));
    // Written raw inside a script element, the leading closing tag would end that element early.
    doc.steps[0].note = "</script><script>document.title='z'</script>";
    const fs::path page = write_page(dir.path(), doc);

    test::Chromium chromium;
    const std::string first = chromium.dump_dom(page, "#1");
    ASSERT_FALSE(first.empty());
    EXPECT_NE(first.find("<title>{{DATA}}</title>"), std::string::npos) << first.substr(0, 400);
    EXPECT_NE(first.find("id=\"title\" dir=\"auto\">{{DATA}}<"), std::string::npos);
    // Chromium writes "<" and ">" in a text node as entities but leaves quotes bare, so this form
    // shows that the caption became text and not an element.
    EXPECT_NE(first.find("&lt;img src=x onerror=\"document.title='x'\"&gt;"), std::string::npos);
    EXPECT_NE(first.find("&lt;/script&gt;&lt;script&gt;document.title='z'&lt;/script&gt;"), std::string::npos);
    EXPECT_EQ(count_of(first, "<img "), 1u);
    const std::string second = chromium.dump_dom(page, "#2");
    EXPECT_NE(second.find("&lt;script&gt;document.title='y'&lt;/script&gt;"), std::string::npos);
    EXPECT_NE(second.find("<title>{{DATA}}</title>"), std::string::npos);
    const std::string third = chromium.dump_dom(page, "#3");
    EXPECT_NE(third.find("id=\"caption\" dir=\"auto\">{{DATA}}<"), std::string::npos);
}

// Where the blue picture lies in the screenshot.
struct Box {
    // Starts inside out, so the first blue pixel sets all four edges; x1 and y1 lie one past the
    // last blue pixel. Without any blue pixel x0 stays above x1, which the test checks before
    // using the box.
    std::uint32_t x0 = UINT32_MAX, y0 = UINT32_MAX, x1 = 0, y1 = 0;
};

bool is_blue(const std::uint8_t* p) { return p[0] < 40 && p[1] < 40 && p[2] > 215; }

TEST(PageInBrowser, DotMarkerSitsAtItsFractions) {
    test_support::TempDir dir;
    GuideDoc doc;
    doc.title = "Dot";
    doc.style.autoplay = false;
    doc.style.marker = MarkerKind::Dot;
    // Far from blue, so the dot's pixels stay out of the box; lying well inside the picture, it
    // doesn't move the edges either.
    doc.style.color = {255, 200, 0};
    doc.steps.push_back(make_step(solid_shot(0xffff0000u), "Here"));  // blue, as RGBA little-endian
    doc.steps[0].marker = Marker{0.3f, 0.7f};
    const fs::path page = write_page(dir.path(), doc);

    test::Chromium chromium;
    const fs::path shot = dir / "shot.png";
    ASSERT_TRUE(chromium.screenshot(page, shot, 800, 700));
    auto png = test_support::read_bytes(shot);
    auto picture = decode_png(png);
    ASSERT_TRUE(picture);
    Box box;
    for (std::uint32_t y = 0; y < picture->height; ++y)
        for (std::uint32_t x = 0; x < picture->width; ++x)
            if (is_blue(picture->at(x, y))) {
                box.x0 = std::min(box.x0, x), box.y0 = std::min(box.y0, y);
                box.x1 = std::max(box.x1, x + 1), box.y1 = std::max(box.y1, y + 1);
            }
    ASSERT_LT(box.x0, box.x1) << "no picture on the page";
    // The fractions count from the picture's own corner, not the page's: a picture from x 100 to
    // 500 would put the dot's centre at 100 + 0.3 * 400 = 220.
    const double cx = box.x0 + 0.3 * (box.x1 - box.x0), cy = box.y0 + 0.7 * (box.y1 - box.y0);
    bool found = false;
    // One matching pixel in a 5 by 5 block is enough, which allows for rounding in the layout and
    // in the box's edges.
    for (int dy = -2; dy <= 2 && !found; ++dy)
        for (int dx = -2; dx <= 2 && !found; ++dx) {
            const std::uint8_t* p = picture->at(std::uint32_t(cx + dx), std::uint32_t(cy + dy));
            found = std::abs(p[0] - 255) < 8 && std::abs(p[1] - 200) < 8 && p[2] < 8;
        }
    EXPECT_TRUE(found) << "picture " << box.x0 << "," << box.y0 << " to " << box.x1 << "," << box.y1;
}

}  // namespace
}  // namespace kivo::guide::page_export
