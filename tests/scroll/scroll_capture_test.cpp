#include <gtest/gtest.h>

#include <regex>

#include "fake_page.hpp"
#include "scroll/movement.hpp"
#include "scroll/row_signatures.hpp"
#include "scroll/scroll_capture.hpp"
#include "test_support/log_capture.hpp"
#include "test_support/line_tops.hpp"

namespace kivo::scroll {
namespace {

constexpr std::uint32_t kWidth = 64;

struct Outcome {
    int progress = 0;
    std::optional<Result<RgbaImage>> done;
    int messages_after_done = 0;
};

Outcome run(FakePage& page, std::uint32_t width, std::uint32_t height, std::uint32_t x = 0, std::uint32_t y = 0) {
    auto [sender, receiver] = channel<ScrollMessage>();
    auto wakes = std::make_shared<int>(0);
    ScrollJob job{std::move(sender), Waker([wakes](std::chrono::milliseconds) { ++*wakes; }), 100, -50, x, y,
                  width, height};
    scroll_capture_thread(std::move(job), page);
    Outcome out;
    while (auto m = receiver.recv()) {
        if (out.done) ++out.messages_after_done;
        if (std::holds_alternative<Progress>(*m)) ++out.progress;
        else out.done = std::move(std::get<Done>(*m).result);
    }
    EXPECT_EQ(*wakes, 1);
    return out;
}

FakePage page_with(std::uint32_t page_rows, std::uint32_t header, std::uint32_t footer,
                   std::function<bool(std::uint32_t)> flat = {}) {
    FakePage p;
    p.page = noise_page(kWidth, page_rows, 1, std::move(flat));
    p.header = noise_page(kWidth, header, 2);
    p.footer = noise_page(kWidth, footer, 3);
    return p;
}

TEST(ScrollCapture, StitchesFakePages) {
    struct Case {
        const char* name;
        std::uint32_t page_rows, header, footer, height;
        std::function<std::uint32_t(int)> per_notch;
        std::uint32_t smooth = 0;
        std::function<bool(std::uint32_t)> flat = {};
        // Rows of the page expected in the result (all of it when 0).
        std::uint32_t page_rows_kept = 0;
    };
    auto fixed = [](std::uint32_t px) { return [px](int) { return px; }; };
    const Case cases[] = {
        {"plain page", 1500, 0, 0, 300, fixed(40)},
        {"fixed header and footer", 1500, 30, 30, 300, fixed(40)},
        {"smooth scrolling", 1500, 30, 30, 300, fixed(40), 25},
        {"does not scroll", 1500, 30, 30, 300, fixed(0), 0, {}, 240},
        {"untextured band", 2000, 30, 30, 300, fixed(40), 0, [](std::uint32_t y) { return y >= 600 && y < 1400; }, 1},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        FakePage page = page_with(c.page_rows, c.header, c.footer, c.flat);
        page.pixels_per_notch = c.per_notch;
        page.smooth_pixels = c.smooth;
        auto out = run(page, kWidth, c.height);
        ASSERT_TRUE(out.done && *out.done) << (out.done ? out.done->error().full() : "no Done");
        EXPECT_EQ(out.messages_after_done, 0);
        const RgbaImage& got = **out.done;
        if (c.page_rows_kept == 1) {
            // Stopped inside the flat band: a correct prefix of the page between header and footer.
            ASSERT_GT(got.height, c.header + c.footer);
            std::uint32_t kept = got.height - c.header - c.footer;
            EXPECT_LT(kept, c.page_rows);
            RgbaImage prefix = top_rows(page.page, kept);
            EXPECT_TRUE(got == stacked({&page.header, &prefix, &page.footer}));
            continue;
        }
        std::uint32_t kept = c.page_rows_kept ? c.page_rows_kept : c.page_rows;
        RgbaImage body = top_rows(page.page, kept);
        RgbaImage expected = stacked({&page.header, &body, &page.footer});
        EXPECT_EQ(got.width, expected.width);
        EXPECT_EQ(got.height, expected.height);
        EXPECT_TRUE(got == expected);
        for (auto r : page.grabs) EXPECT_EQ(r, (PixelRect{0, 0, kWidth, c.height}));
        EXPECT_EQ(page.pointer_moves, (std::vector<std::pair<int, int>>{{100 + 32, -50 + 150}}));
    }
}

using test_support::line_tops;
using test_support::pitches;

constexpr std::uint32_t kTextLines = 80;

// A page of text lines at `scale` with `under` blank rows after its last
// line, seen through a region of 660 x 360 points above `fixed_blank` rows of
// blank padding that stay put.
FakePage text_scroller(std::uint32_t scale, std::uint32_t under, std::uint32_t fixed_blank, std::uint32_t per_notch) {
    FakePage page;
    RgbaImage text = text_page(660 * scale, kTextLines, scale);
    RgbaImage blank = RgbaImage::filled(text.width, under * scale, kPaper);
    page.page = stacked({&text, &blank});
    page.header = RgbaImage{text.width, 0, {}};
    page.footer = RgbaImage::filled(text.width, fixed_blank * scale, kPaper);
    page.scale = float(scale);
    page.pixels_per_notch = [per_notch](int) { return per_notch; };
    return page;
}

// Every line once, one pitch apart: no seam moved or cut a line.
void expect_every_line_once(const RgbaImage& got, std::uint32_t scale, const std::string& records) {
    auto tops = line_tops(got);
    EXPECT_EQ(tops.size(), kTextLines) << records;
    for (std::size_t i = 1; i < tops.size(); ++i)
        ASSERT_EQ(tops[i] - tops[i - 1], 22 * scale) << "line " << i << "; pitches " << pitches(tops) << "\n"
                                                     << records;
}

// A page of text lines with blank rows between them and under them: no seam
// may move or cut a line, whether the blank rows at the region's bottom
// scroll with the page or stay put under it.
TEST(ScrollCapture, PlainTextPageKeepsEveryLineOnce) {
    struct Case {
        const char* name;
        std::uint32_t scale, top_margin, fixed_blank, per_notch;
    };
    const Case cases[] = {
        {"blank rows of the page at the region's bottom", 1, 4, 0, 66},
        {"blank padding stays under the page", 1, 4, 18, 66},
        {"twice the scale", 2, 4, 0, 132},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        test_support::LogCapture log("kivo::scroll");
        FakePage page = text_scroller(c.scale, 40, c.fixed_blank, c.per_notch);
        RgbaImage margin = RgbaImage::filled(page.page.width, c.top_margin * c.scale, kPaper);
        page.page = stacked({&margin, &page.page});
        auto out = run(page, 660, 360);
        ASSERT_TRUE(out.done && *out.done);
        const RgbaImage& got = **out.done;
        expect_every_line_once(got, c.scale, log.text());
        EXPECT_TRUE(got == stacked({&page.page, &page.footer})) << log.text();
        EXPECT_FALSE(std::regex_search(log.text(), std::regex("fixed footer [1-9]"))) << "blank rows are no footer\n"
                                                                                   << log.text();
    }
}

// The page's end is told as the page standing still, not as frames that
// could not be matched; a page that jumps too far still is.
TEST(ScrollCapture, TheEndOfThePageIsNoFailureToMatch) {
    struct Case {
        const char* name;
        std::uint32_t under, per_notch;
        const char* last_record;
    };
    const Case cases[] = {
        {"stops under its last line", 40, 66, "moved 0 px (fixed footer 0 px)"},
        {"scrolls on past its last line", 400, 66, "moved 0 px (fixed footer 0 px)"},
        {"jumps past the region", 40, 400, "step 1: could not match frames after 3 clicks, stopping"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        test_support::LogCapture log("kivo::scroll");
        FakePage page = text_scroller(1, c.under, 0, c.per_notch);
        auto out = run(page, 660, 360);
        ASSERT_TRUE(out.done && *out.done);
        std::string records = log.text();
        std::string last = records.substr(records.rfind("scroll capture:"));
        EXPECT_NE(last.find(c.last_record), std::string::npos) << records;
        if (c.per_notch < 360) expect_every_line_once(**out.done, 1, records);
    }
}

TEST(ScrollCapture, VaryingStepsKeepClicksInRange) {
    const std::uint32_t steps[] = {1, 10, 20, 40, 85, 100, 7, 1, 2, 5};
    FakePage page = page_with(6000, 0, 0);
    page.pixels_per_notch = [&](int call) { return steps[std::size_t(call) % std::size(steps)]; };
    auto out = run(page, kWidth, 400);
    ASSERT_TRUE(out.done && *out.done);
    ASSERT_GT(page.wheels.size(), 3u);
    for (auto delta : page.wheels) {
        EXPECT_EQ(delta % 120, 0);
        EXPECT_GE(-delta / 120, 1);
        EXPECT_LE(-delta / 120, 30);
    }
    // 40% of 400 rows at the pixels per click just seen: 3 px for 3 clicks asks the most,
    // 85 px a click (over a fifth of the region) asks the least.
    const std::vector<std::int32_t> first_clicks{3, 30, 16, 8, 4, 1, 1, 22, 30};
    ASSERT_GE(page.wheels.size(), first_clicks.size());
    for (std::size_t i = 0; i < first_clicks.size(); ++i) EXPECT_EQ(page.wheels[i], -120 * first_clicks[i]) << i;
    RgbaImage prefix = top_rows(page.page, (**out.done).height);
    EXPECT_TRUE(**out.done == prefix);
}

TEST(ScrollCapture, StopsAfterOneHundredTwentyStepsOrFortyThousandRows) {
    FakePage slow = page_with(5000, 0, 0);
    slow.pixels_per_notch = [](int) { return 1u; };
    auto a = run(slow, kWidth, 100);
    ASSERT_TRUE(a.done && *a.done);
    EXPECT_EQ(slow.wheels.size(), 120u);
    EXPECT_EQ(a.progress, 120);
    EXPECT_TRUE(**a.done == top_rows(slow.page, (**a.done).height));

    FakePage tall = page_with(45000, 0, 0);
    auto b = run(tall, kWidth, 1000);
    ASSERT_TRUE(b.done && *b.done);
    std::uint32_t h = (**b.done).height;
    EXPECT_GT(h, 40000u);
    EXPECT_LE(h, 40000u + 400u);
    EXPECT_LT(tall.wheels.size(), 120u);
    EXPECT_TRUE(**b.done == top_rows(tall.page, h));
}

TEST(ScrollCapture, RegionInPhysicalPixels) {
    FakePage tiny = page_with(50, 0, 0);
    tiny.pixels_per_notch = [](int) { return 0u; };
    auto a = run(tiny, 1, 1, 5, 7);
    ASSERT_TRUE(a.done && *a.done);
    EXPECT_EQ((**a.done).width, 2u);
    EXPECT_EQ((**a.done).height, 2u);
    EXPECT_EQ(tiny.grabs.front(), (PixelRect{5, 7, 2, 2}));

    FakePage scaled = page_with(400, 0, 0);
    scaled.scale = 1.5f;
    auto b = run(scaled, 20, 40, 10, 21);
    ASSERT_TRUE(b.done && *b.done);
    EXPECT_EQ(scaled.grabs.front(), (PixelRect{15, 32, 30, 60}));  // 31.5 rounds away from zero
    // ((10 + 20 / 2) + 100) * 1.5 and ((21 + 40 / 2) - 50) * 1.5 = -13.5, away from zero.
    EXPECT_EQ(scaled.pointer_moves.front(), (std::pair<int, int>{180, -14}));
    EXPECT_GE(scaled.slept_ms, 350 + 150);
}

TEST(ScrollCapture, FailuresEndInDoneWithTheError) {
    struct Case {
        const char* name;
        std::function<void(FakePage&)> set_up;
        const char* error;
    };
    const Case cases[] = {
        {"no monitor", [](FakePage& p) { p.has_monitor = false; }, "monitor not found"},
        {"no XTest", [](FakePage& p) { p.has_input = false; },
         "input control unavailable — the X server has no XTest extension: XTest extension missing"},
        {"first grab", [](FakePage& p) { p.fail_grab = 0; }, "grab failed"},
        {"settling grab", [](FakePage& p) { p.fail_grab = 2; }, "grab failed"},
    };
    for (const auto& c : cases) {
        FakePage page = page_with(1000, 0, 0);
        c.set_up(page);
        auto out = run(page, kWidth, 200);
        ASSERT_TRUE(out.done) << c.name;
        ASSERT_FALSE(*out.done) << c.name;
        EXPECT_EQ(out.done->error().full(), c.error) << c.name;
    }
}

TEST(ScrollCapture, NobodyListeningStillRunsToTheEnd) {
    FakePage page = page_with(800, 0, 0);
    auto [sender, receiver] = channel<ScrollMessage>();
    receiver = Receiver<ScrollMessage>();
    scroll_capture_thread(ScrollJob{std::move(sender), {}, 0, 0, 0, 0, kWidth, 200}, page);
    EXPECT_GT(page.wheels.size(), 2u);
}

TEST(Movement, FindsTheShiftOnCraftedFrames) {
    RgbaImage page = noise_page(kWidth, 400, 9);
    auto frame = [&](std::uint32_t from) {
        RgbaImage f{kWidth, 200, {}};
        f.pixels.assign(page.at(0, from), page.at(0, from) + std::size_t(kWidth) * 200 * 4);
        return f;
    };
    EXPECT_EQ(find_movement(frame(0), frame(37)), (Movement{37, 0}));
    EXPECT_EQ(find_movement(frame(10), frame(10)), (Movement{0, 0}));

    // Rows at the bottom that stay put: a footer only when something is drawn in them.
    const RgbaImage blank = RgbaImage::filled(kWidth, 20, 0xFF808080u), bar = noise_page(kWidth, 20, 5);
    for (const auto* under : {&blank, &bar}) {
        RgbaImage a = frame(0), b = frame(37);
        a = stacked({&a, under});
        b = stacked({&b, under});
        EXPECT_EQ(find_movement(a, b), (Movement{37, 20, under == &bar ? 20u : 0u}));
    }
    // The lines scrolled out over blank page: the end, not a failure to match.
    EXPECT_EQ(find_movement(frame(0), RgbaImage::filled(kWidth, 200, 0xFF808080u)), (Movement{}));

    // A page repeating every 20 rows matches at 7, 27, 47…: the smallest shift wins.
    RgbaImage periodic = noise_page(kWidth, 400, 4);
    for (std::uint32_t y = 20; y < 400; ++y)
        std::copy_n(periodic.at(0, y % 20), kWidth * 4, periodic.at(0, y));
    auto pframe = [&](std::uint32_t from) {
        RgbaImage f{kWidth, 200, {}};
        f.pixels.assign(periodic.at(0, from), periodic.at(0, from) + std::size_t(kWidth) * 200 * 4);
        return f;
    };
    // Both frames differ in row 0 so the page counts as moved.
    RgbaImage a = pframe(0), b = pframe(7);
    EXPECT_EQ(find_movement(a, b), (Movement{7, 0}));

    // Flat frames that differ: nothing textured to compare, no match.
    EXPECT_EQ(find_movement(RgbaImage::filled(kWidth, 100, 0xFF101010u), RgbaImage::filled(kWidth, 100, 0xFF202020u)),
              std::nullopt);
    // Header and footer each capped at 40%: 11 changed rows of 30 leave a band under 16 rows, no match.
    RgbaImage still = top_rows(frame(0), 30), changed = still;
    for (std::uint32_t y = 10; y <= 20; ++y) std::copy_n(page.at(0, 300 + y), kWidth * 4, changed.at(0, y));
    EXPECT_EQ(find_movement(still, changed), std::nullopt);
}

TEST(RowSignatures, SampleTheLeftOfEachRowInGrey) {
    RgbaImage p = RgbaImage::filled(100, 2, 0xFF000000u);
    for (std::uint32_t x = 94; x < 100; ++x) p.at(x, 0)[0] = 255;  // right 6%: never sampled
    p.at(93, 1)[1] = 200;                                             // last sampled column: 63 * 94 / 64 = 92
    p.at(92, 1)[1] = 200;
    auto s = row_signatures(p);
    ASSERT_EQ(s.size(), 2u);
    EXPECT_FALSE(is_textured(s[0]));
    EXPECT_EQ(s[1][63], 120);  // 6 * 200 / 10
    EXPECT_TRUE(is_textured(s[1]));
    EXPECT_TRUE(row_signatures(RgbaImage{}).empty());
}

}  // namespace
}  // namespace kivo::scroll
