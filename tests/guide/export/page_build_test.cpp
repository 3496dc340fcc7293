/*
 * Tests how a guide becomes a single HTML page. The page tests build a GuideDoc from small
 * synthetic shots, run build_page with an ExportCache, then cut the JSON data block out of the
 * page and check the parsed steps, layers, images and texts. Other tests call the stages directly:
 * cell merging, patch_rects, the choice between PNG and JPEG, the list of decoded shots and the
 * template filler. Tests that reuse one cache or list depend on the order of their calls, because
 * they check what is kept, replaced or dropped.
 */
#include <gtest/gtest.h>

#include <random>

#include "core/image.hpp"
#include "core/jpeg_writer.hpp"
#include "core/version.hpp"
#include "guide/editable_copy.hpp"
#include "guide/export/encoding.hpp"
#include "guide/export/page.hpp"
#include "guide/export/patches.hpp"
#include "guide/guide_fixtures.hpp"
#include "page_data.hpp"
#include "test_support/files.hpp"
#include "test_support/temp_dir.hpp"

namespace kivo::guide::page_export {
namespace {

using guide::test::make_step;
using guide::test::solid_shot;
using test::at;
using test::layers_text;

constexpr std::uint32_t kGrey = 0xff808080u;

// Channel 0 of each listed pixel drops from 0x80 to 0, which is enough for its cell to differ from
// the plain grey picture. The coordinates must lie inside w by h.
ShotRef with_pixels(std::uint32_t w, std::uint32_t h, std::initializer_list<std::pair<std::uint32_t, std::uint32_t>> px) {
    RgbaImage picture = RgbaImage::filled(w, h, kGrey);
    for (auto [x, y] : px) picture.at(x, y)[0] = 0;
    return *Shot::encode(picture);
}

GuideDoc guide_of(std::vector<ShotRef> shots) {
    GuideDoc doc;
    doc.title = "Guide";
    for (std::size_t i = 0; i < shots.size(); ++i) doc.steps.push_back(make_step(shots[i], "Step"));
    return doc;
}

// The streamed message is evaluated only when the check fails, so error() is not called on a good
// page. A failed build carries on with an empty string, so no missing page is dereferenced.
json::Content built(const GuideDoc& doc, ExportCache& cache) {
    auto page = build_page(doc, cache);
    EXPECT_TRUE(page) << page.error().full();
    return test::parse(test::data_block(page ? *page : std::string()));
}

// A layer is written as image index, x, y, width, height. A step starts from a whole picture and
// adds patches made of 32-pixel cells, cut off at the picture's edge.
TEST(PageBuild, StepsAreDrawnWholeOrPatched) {
    struct Case {
        const char* what;
        std::vector<ShotRef> shots;
        std::vector<std::string> layers;
        std::size_t images;
    };
    const ShotRef grey = with_pixels(64, 64, {});
    // Pixel (40,40) lies in the cell from 32 to 64 on both axes, giving 32,32,32,32. In the 70 by
    // 40 picture, pixel (69,39) falls in the cell at (64,32), of which only 6 by 8 pixels exist.
    // In the last case the third shot differs from the second in both right-hand cells; that 32 by
    // 64 patch is exactly half the picture and hides patch 1, so step three lists only the base
    // and image 2, while image 1 stays in the page for step two.
    const Case cases[] = {
        {"one step", {grey}, {"[[0,0,0,64,64]]"}, 1},
        {"same picture twice", {grey, with_pixels(64, 64, {})}, {"[[0,0,0,64,64]]", "[[0,0,0,64,64]]"}, 1},
        {"one pixel", {grey, with_pixels(64, 64, {{40, 40}})}, {"[[0,0,0,64,64]]", "[[0,0,0,64,64],[1,32,32,32,32]]"}, 2},
        {"narrow edge cell", {with_pixels(70, 40, {}), with_pixels(70, 40, {{69, 39}})},
         {"[[0,0,0,70,40]]", "[[0,0,0,70,40],[1,64,32,6,8]]"}, 2},
        {"other size", {grey, with_pixels(64, 32, {{1, 1}})}, {"[[0,0,0,64,64]]", "[[1,0,0,64,32]]"}, 2},
        {"over half changed", {grey, solid_shot(0xff000000u)}, {"[[0,0,0,64,64]]", "[[1,0,0,64,64]]"}, 2},
        {"a patch covering an earlier one drops it",
         {grey, with_pixels(64, 64, {{40, 40}}), with_pixels(64, 64, {{40, 40}, {33, 33}, {63, 63}, {40, 0}})},
         {"[[0,0,0,64,64]]", "[[0,0,0,64,64],[1,32,32,32,32]]", "[[0,0,0,64,64],[2,32,0,32,64]]"}, 3},
    };
    for (const Case& c : cases) {
        ExportCache cache;
        const json::Content data = built(guide_of(c.shots), cache);
        const auto& steps = at(data, "steps").seq;
        // Stops the test on a wrong step count, since the loop below indexes c.layers with the
        // same i.
        ASSERT_EQ(steps.size(), c.layers.size()) << c.what;
        for (std::size_t i = 0; i < steps.size(); ++i) EXPECT_EQ(layers_text(steps[i]), c.layers[i]) << c.what;
        EXPECT_EQ(at(data, "images").seq.size(), c.images) << c.what;
    }
}

// Each shot changes one more pixel than the one before, so without a limit every step after the
// first could be a patch.
TEST(PageBuild, AtMostTwelvePatchedStepsFollowAWholePicture) {
    std::vector<ShotRef> shots;
    RgbaImage picture = RgbaImage::filled(64, 64, kGrey);
    for (std::uint32_t i = 0; i < 15; ++i) {
        // The values 0 to 14 all differ from the grey 0x80, so no two shots are equal. An
        // unchanged shot would also have a single layer and would look like a whole picture in the
        // check below.
        picture.at(i * 4, 0)[1] = static_cast<std::uint8_t>(i);
        shots.push_back(*Shot::encode(picture));
    }
    ExportCache cache;
    const json::Content data = built(guide_of(shots), cache);
    const auto& steps = at(data, "steps").seq;
    ASSERT_EQ(steps.size(), 15u);
    for (std::size_t i = 0; i < steps.size(); ++i) {
        // Step 0 is whole, steps 1 to 12 are the twelve patched ones, step 13 starts again with a
        // whole picture and step 14 is patched on top of it.
        const bool whole = i == 0 || i == 13;
        EXPECT_EQ(at(steps[i], "layers").seq.size() == 1, whole) << "step " << i << " " << layers_text(steps[i]);
    }
}

TEST(Patches, MergingAndLimits) {
    using R = CellRect;
    // Rectangles are left, top, right, bottom in cells, with right and bottom exclusive. A gap of
    // one cell is merged over, a gap of two is not.
    EXPECT_EQ(merge_cells({R{0, 0, 1, 1}, R{2, 0, 3, 1}}), (std::vector<R>{{0, 0, 3, 1}}));
    EXPECT_EQ(merge_cells({R{0, 0, 1, 1}, R{3, 0, 4, 1}}), (std::vector<R>{{0, 0, 1, 1}, {3, 0, 4, 1}}));
    // The third rectangle lies one cell away from both others, so it joins them although they are
    // three cells apart and the list is not sorted.
    EXPECT_EQ(merge_cells({R{0, 0, 1, 1}, R{4, 0, 5, 1}, R{2, 0, 3, 1}}), (std::vector<R>{{0, 0, 5, 1}}));
    std::vector<R> apart;
    // Six columns and four rows at a pitch of three leave gaps of two cells, so nothing merges and
    // 24 rectangles remain.
    for (std::uint32_t i = 0; i < 24; ++i) apart.push_back({(i % 6) * 3, (i / 6) * 3, (i % 6) * 3 + 1, (i / 6) * 3 + 1});
    EXPECT_EQ(merge_cells(apart).size(), 24u);
    // This one is also two cells away from its nearest neighbour, so only the count of 25 makes
    // the result collapse into one bounding box.
    apart.push_back({0, 12, 1, 13});
    EXPECT_EQ(merge_cells(apart), (std::vector<R>{{0, 0, 16, 13}}));

    // Exactly half the area still makes patches; more is a whole picture.
    RgbaImage before = RgbaImage::filled(64, 64, kGrey);
    RgbaImage half = before;
    // These two pixels touch both cells of the top row, which merge into 64 by 32, or 2048 of 4096
    // pixels.
    half.at(0, 0)[0] = 1;
    half.at(63, 31)[0] = 1;
    EXPECT_EQ(patch_rects(before, half), (std::vector<PixelRect>{{0, 0, 64, 32}}));
    RgbaImage more = half;
    // Touches a third of the four cells, which takes the changed area past half.
    more.at(0, 32)[0] = 1;
    EXPECT_EQ(patch_rects(before, more), std::nullopt);
    // Equal pictures give an empty list, which is distinct from nullopt: nothing to draw, as
    // opposed to drawing everything anew.
    EXPECT_EQ(patch_rects(before, before), (std::vector<PixelRect>{}));
}

TEST(Encoding, JpegOnlyWhenClearlySmaller) {
    std::mt19937 noise(7);
    RgbaImage photo = RgbaImage::filled(64, 64, kGrey);
    // Random bytes hardly compress without loss, so the PNG stays large and JPEG wins. The fixed
    // seed gives the same picture on every run.
    for (auto& b : photo.pixels) b = static_cast<std::uint8_t>(noise());
    const RgbaImage flat = RgbaImage::filled(64, 64, kGrey);
    struct Case {
        const RgbaImage* picture;
        GuideQuality quality;
        std::string_view media_type;
    };
    // Lossless keeps PNG even for the noise, and the flat picture stays PNG at Small because a
    // single colour compresses very well.
    const Case cases[] = {
        {&photo, GuideQuality::Lossless, "image/png"},
        {&photo, GuideQuality::Small, "image/jpeg"},
        {&flat, GuideQuality::Small, "image/png"},
    };
    for (const Case& c : cases) {
        auto encoded = image_data_url(*c.picture, jpeg_quality(c.quality));
        ASSERT_TRUE(encoded);
        EXPECT_EQ(encoded->media_type, c.media_type);
    }
    EXPECT_EQ(jpeg_quality(GuideQuality::Balanced), 85);
    EXPECT_EQ(jpeg_quality(GuideQuality::Sharp), 92);
}

// Grey pictures whose first pixels are noise: a few pixels more or less move
// the sizes of their PNG and JPEG by a little.
RgbaImage partly_noisy(std::uint32_t noisy_pixels) {
    // Every call restarts from the same seed, so a picture with more noise contains the noise of
    // the smaller ones, and the sizes change in small steps.
    std::mt19937 noise(11);
    RgbaImage picture = RgbaImage::filled(64, 64, kGrey);
    // Fills row by row from the top left and leaves alpha opaque. The count must not exceed 64 *
    // 64.
    for (std::uint32_t i = 0; i < noisy_pixels; ++i)
        for (int c = 0; c < 3; ++c) picture.at(i % 64, i / 64)[c] = static_cast<std::uint8_t>(noise());
    return picture;
}

// JPEG only when its size with 15 % added is still below the PNG's. The
// pictures are chosen so that some JPEGs miss that margin narrowly and some
// meet it narrowly.
TEST(Encoding, JpegMustBeatThePngByAMargin) {
    constexpr std::uint8_t kQuality = 72;
    int just_missed = 0, just_met = 0;
    for (std::uint32_t noisy = 200; noisy <= 420; noisy += 4) {
        const RgbaImage picture = partly_noisy(noisy);
        // The expected choice is worked out from sizes measured here, so these encoder settings
        // have to agree with those image_data_url uses.
        const double png = double(encode_png(picture, 6)->size()), jpeg = double(encode_jpeg(picture, kQuality)->size());
        const bool margin_met = jpeg * 1.15 < png;
        // For a JPEG of 1000 bytes, a PNG between 1120 and 1150 bytes counts as just missed, and
        // one between 1150 and 1180 as just met.
        just_missed += !margin_met && jpeg * 1.12 < png;
        just_met += margin_met && jpeg * 1.18 > png;
        auto encoded = image_data_url(picture, kQuality);
        ASSERT_TRUE(encoded);
        EXPECT_EQ(encoded->media_type, margin_met ? "image/jpeg" : "image/png")
            << noisy << " noisy pixels: PNG " << png << " bytes, JPEG " << jpeg;
    }
    // Without pictures close to the limit on both sides, the loop would also pass with a somewhat
    // different margin.
    EXPECT_GT(just_missed, 0) << "no picture tests the margin from below";
    EXPECT_GT(just_met, 0) << "no picture tests the margin from above";
}

TEST(ExportCacheTest, DecodedKeepsTheTwoLatest) {
    const ShotRef a = solid_shot(0xff0000ffu), b = solid_shot(0xff00ff00u), c = solid_shot(0xffff0000u);
    DecodedList list;
    auto a1 = *ExportCache::decoded(list, *a);
    auto b1 = *ExportCache::decoded(list, *b);
    // A hit returns the same decoded object, so the handles compare equal.
    EXPECT_EQ(*ExportCache::decoded(list, *a), a1);
    auto c1 = *ExportCache::decoded(list, *c);
    EXPECT_EQ(list.entries.size(), 2u);
    // A was used last, yet it is the one dropped: a hit does not move an entry, and the oldest
    // insertion goes first.
    EXPECT_EQ(list.entries[0].first, b->hash);  // A went, B and C remain
    // Decoding the same shot again gives a new object. a1 still holds the old one, so the two can
    // be told apart.
    EXPECT_NE(*ExportCache::decoded(list, *a), a1);
    EXPECT_NE(c1, b1);

    Shot broken = *a;
    // Twenty bytes are more than the closing IEND chunk of a PNG, so the data before it is damaged
    // too.
    broken.png.resize(broken.png.size() - 20);
    // A hash of its own keeps the lookup from finding the entry of A, which was decoded just
    // above.
    broken.hash = 1;
    auto failed = ExportCache::decoded(list, broken);
    ASSERT_FALSE(failed);
    EXPECT_EQ(failed.error().text(), "decoding a screenshot");
    // A failed decode neither adds an entry nor pushes one out.
    EXPECT_EQ(list.entries.size(), 2u);
}

TEST(ExportCacheTest, QualityChangeAndPruning) {
    test_support::TempDir dir;
    const ShotRef a = with_pixels(64, 64, {}), b = with_pixels(64, 64, {{1, 1}});
    GuideDoc doc = guide_of({a, b});
    ExportCache cache;
    ASSERT_TRUE(build_page(doc, cache));
    // Holding this reference keeps the first encoding alive, so the comparisons below tell a kept
    // image from a new one.
    const EncodedRef first = cache.images.at(a->hash);
    ASSERT_TRUE(build_page(doc, cache));
    EXPECT_EQ(cache.images.at(a->hash), first);  // kept between saves

    doc.style.quality = GuideQuality::Lossless;
    ASSERT_TRUE(build_page(doc, cache));
    // The shot is unchanged, but a new quality makes the cached encoding unusable, so the image is
    // encoded again.
    EXPECT_NE(cache.images.at(a->hash), first);
    EXPECT_EQ(cache.quality, static_cast<std::uint8_t>(GuideQuality::Lossless));

    // After these three edits only the step with shot a is left, so saving must drop the image
    // data of the others.
    doc.steps.erase(doc.steps.begin() + 1);
    doc.steps.push_back(make_step(with_pixels(64, 64, {{2, 2}}), "x"));
    doc.steps.erase(doc.steps.begin() + 1);
    const std::filesystem::path page = dir / "g.html";
    auto size = save_guide(page, doc, cache);
    ASSERT_TRUE(size) << size.error().full();
    EXPECT_EQ(*size, std::filesystem::file_size(page));
    EXPECT_EQ(cache.images.size(), 1u);
    EXPECT_TRUE(cache.images.contains(a->hash));
    // A single step has no predecessor to be compared with, so no cell results remain.
    EXPECT_TRUE(cache.cells.empty());
    EXPECT_TRUE(std::filesystem::exists(editable_copy_dir(page) / "guide.json"));
}

TEST(PageText, TextsStayText) {
    GuideDoc doc = guide_of({solid_shot(kGrey)});
    // Slot names inside texts must survive as plain text, which needs the template to be filled in
    // one pass.
    doc.title = "a<b & \"c\" {{DATA}}";
    doc.steps[0].title = "</script><script>alert(1)</script>";
    doc.steps[0].note = "{{TITLE}} {{DATA}}";
    doc.steps[0].marker_hidden = true;
    ExportCache cache;
    auto page = build_page(doc, cache);
    ASSERT_TRUE(page);
    EXPECT_NE(page->find("<title>a&lt;b &amp; &quot;c&quot; {{DATA}}</title>"), std::string::npos);
    EXPECT_NE(page->find(fmt::format("href=\"{}\"", kSiteAddress)), std::string::npos);
    const std::string block = test::data_block(*page);
    EXPECT_EQ(block.find('<'), std::string::npos);
    EXPECT_NE(block.find("\\u003c/script>"), std::string::npos);
    const json::Content data = test::parse(block);
    EXPECT_EQ(at(data, "title").s, doc.title);
    const auto& step = at(data, "steps").seq.at(0);
    EXPECT_EQ(at(step, "title").s, doc.steps[0].title);
    EXPECT_EQ(at(step, "note").s, doc.steps[0].note);
    EXPECT_EQ(at(step, "marker").type, json::Content::Type::Null);
    EXPECT_EQ(at(step, "kind").s, "click");
    EXPECT_TRUE(at(data, "images").seq.at(0).s.starts_with("data:image/png;base64,iVBORw0KGgo"));

    // A title of blanks falls back to "Guide" in the title element, while the data block keeps it
    // as typed.
    doc.title = "   ";
    auto spaces = build_page(doc, cache);
    ASSERT_TRUE(spaces);
    EXPECT_NE(spaces->find("<title>Guide</title>"), std::string::npos);
    EXPECT_EQ(at(test::parse(test::data_block(*spaces)), "title").s, "   ");
}

TEST(PageText, StyleBlock) {
    GuideDoc doc = guide_of({solid_shot(kGrey)});
    doc.style.color = {255, 94, 98};
    doc.style.size = MarkerSize::Large;
    doc.style.marker = MarkerKind::Spotlight;
    doc.style.theme = PageTheme::Dark;
    ExportCache cache;
    const std::string block = test::data_block(*build_page(doc, cache));
    // 255, 94, 98 becomes ff, 5e, 62, and Large becomes the factor 1.4. Fields not set above show
    // their defaults.
    EXPECT_NE(block.find(R"("style":{"marker":"spotlight","color":"#ff5e62","size":1.4,"seconds":4.0,"autoplay":true,"loop":false,"theme":"dark","branding":true},"images")"),
              std::string::npos)
        << block.substr(0, 300);
    EXPECT_NE(block.find(R"("marker":[0.25,0.5]})"), std::string::npos);
}

TEST(PageText, TemplateHoldsEachSlotOnceInOrder) {
    const std::string_view t = page_template();
    const auto title = t.find("{{TITLE}}"), site = t.find("{{SITE}}"), data = t.find("{{DATA}}");
    // npos is the largest value of its type, so with data found, the two comparisons below also
    // prove that title and site were found.
    ASSERT_NE(data, t.npos);
    EXPECT_LT(title, site);
    EXPECT_LT(site, data);
    for (std::string_view slot : {"{{TITLE}}", "{{SITE}}", "{{DATA}}"})
        EXPECT_EQ(t.find(slot, t.find(slot) + 1), t.npos) << slot;
    EXPECT_EQ(t.find("innerHTML"), t.npos);
    // The inserted "{{SITE}}" and "{{DATA}}" stay as they are: only slots of the template itself
    // are replaced.
    EXPECT_EQ(fill_template("a{{TITLE}}b{{SITE}}c{{DATA}}d", "{{SITE}}", "{{DATA}}", "x"), "a{{SITE}}b{{DATA}}cxd");

    GuideDoc empty;
    ExportCache cache;
    auto none = build_page(empty, cache);
    ASSERT_FALSE(none);
    EXPECT_EQ(none.error().full(), "the guide has no steps");
}

}  // namespace
}  // namespace kivo::guide::page_export
