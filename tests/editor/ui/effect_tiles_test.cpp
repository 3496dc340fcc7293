// The canvas's tiles after a change of the marks that change pixels (Blur,
// Pixelate, Magnify, Spotlight, Fill): only the rectangles the change touched
// are worked out again and sent, and the tiles then show exactly what a
// rebuild of the whole picture shows.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "editor/render/pixel_effects.hpp"
#include "editor/texture_bands.hpp"
#include "editor/ui/canvas_harness.hpp"
#include "editor/ui/canvas_textures.hpp"

namespace kivo::editor {
namespace {

using namespace testing;

Annotation blur_of(P a, P b, model::BlurStyle style, float strength) { return mark(Kind::Blur{a, b, style, strength}); }
Annotation gauss(P a, P b, float strength = 50) { return blur_of(a, b, model::BlurStyle::Gaussian, strength); }
Annotation pixels(P a, P b, float strength = 50) { return blur_of(a, b, model::BlurStyle::Pixelate, strength); }

// A picture with a different colour at every pixel and some see-through parts,
// whose colour the tiles drop.
RgbaImage busy_picture(std::uint32_t w, std::uint32_t h) {
    return generated(w, h, [](std::uint32_t x, std::uint32_t y) {
        const auto alpha = std::uint8_t(x % 97 < 6 ? 0 : (y % 53 < 4 ? 128 : 255));
        return Rgba{std::uint8_t(x * 7 + y), std::uint8_t(y * 9 + 3), std::uint8_t((x * y) % 251), alpha};
    });
}

// The picture the tiles show, put together from the pixels the textures last received.
RgbaImage tiles_picture(CanvasHarness& c) {
    const RgbaImage& base = *c.e.picture;
    RgbaImage out = RgbaImage::filled(base.width, base.height);
    for (const CanvasTile& tile : canvas_textures(c.e).tiles) {
        const auto kept = c.h.textures().pixels(reinterpret_cast<std::uintptr_t>(tile.texture.id()));
        EXPECT_TRUE(kept.has_value());
        if (!kept) continue;
        EXPECT_EQ(kept->width, tile.rect.w);
        EXPECT_EQ(kept->height, tile.rect.h);
        for (std::uint32_t y = 0; y < tile.rect.h; ++y)
            std::copy_n(kept->at(0, y), std::size_t(tile.rect.w) * 4, out.at(tile.rect.x, tile.rect.y + y));
    }
    return out;
}

// Shows the marks; an update worked out off the UI thread lands in the next
// frame, and tiles made afresh are filled over the frames that follow.
void show(CanvasHarness& c, std::vector<Annotation> marks) {
    c.e.annotations = std::move(marks);
    c.e.effects_stale = true;
    c.frame();
    if (tiles_busy(c.e)) {
        wait_for_tiles(c.e);
        c.frame();
        EXPECT_FALSE(tiles_busy(c.e));
    }
    for (int frames = 0; frames < 40 && tiles_filling(c.e); ++frames) c.frame();
    EXPECT_FALSE(tiles_filling(c.e));
}

struct ChangeCase {
    std::string name;
    std::uint32_t width, height;
    std::vector<Annotation> before, after;
};

std::vector<ChangeCase> change_cases() {
    const Annotation a = gauss({40, 30}, {180, 120});
    const Annotation p = pixels({300, 200}, {420, 290});
    const Annotation arrow_mark = arrow({10, 10}, {400, 300});
    return {
        {"blur added", 600, 400, {arrow_mark}, {arrow_mark, a}},
        {"blur moved", 600, 400, {a}, {gauss({250, 180}, {390, 270})}},
        {"blur moved a little", 600, 400, {a}, {gauss({45, 33}, {185, 123})}},
        {"blur grown", 600, 400, {a}, {gauss({20, 10}, {300, 260})}},
        {"blur shrunk", 600, 400, {a}, {gauss({80, 50}, {120, 90})}},
        {"blur deleted", 600, 400, {a, arrow_mark}, {arrow_mark}},
        {"strength changed", 600, 400, {a}, {gauss({40, 30}, {180, 120}, 90)}},
        {"blur becomes pixelate", 600, 400, {a}, {pixels({40, 30}, {180, 120})}},
        {"pixelate moved and its strength changed", 600, 400, {p}, {pixels({290, 150}, {430, 260}, 20)}},
        // The second reads what the first left: moving the first changes the second's result.
        {"two overlapping, the first moved", 600, 400, {a, gauss({150, 100}, {350, 260})},
         {gauss({60, 60}, {200, 150}), gauss({150, 100}, {350, 260})}},
        {"two overlapping, swapped", 600, 400, {a, p, gauss({150, 100}, {350, 260})},
         {gauss({150, 100}, {350, 260}), p, a}},
        {"a chain: the third touches only the second", 600, 400,
         {a, pixels({170, 100}, {320, 200}), gauss({310, 190}, {500, 380})},
         {gauss({30, 20}, {175, 115}), pixels({170, 100}, {320, 200}), gauss({310, 190}, {500, 380})}},
        {"at the picture's edges", 600, 400, {gauss({-50, -40}, {90, 70})}, {gauss({520, 330}, {700, 480})}},
        {"across every tile", 600, 400, {gauss({200, 200}, {300, 300})}, {gauss({-10, -10}, {610, 410})}},
        {"odd picture size", 517, 389, {pixels({3, 5}, {260, 259})}, {pixels({250, 250}, {517, 389}, 77)}},
        {"one pixel tall picture", 531, 1, {gauss({0, 0}, {200, 1})}, {pixels({100, 0}, {400, 1})}},
        {"magnifier moved", 600, 400, {mark(Kind::Magnify{{50, 50}, {150, 150}, 2})},
         {mark(Kind::Magnify{{260, 100}, {360, 200}, 2})}},
        {"blur moved beside a spotlight", 600, 400, {mark(Kind::Spotlight{{10, 10}, {100, 100}}), a},
         {mark(Kind::Spotlight{{10, 10}, {100, 100}}), gauss({260, 200}, {400, 300})}},
        {"fill after a moved blur", 600, 400, {a, mark(Kind::Fill{{5, 5}, 40, {}}, {9, 8, 7, 255})},
         {gauss({0, 0}, {120, 100}), mark(Kind::Fill{{5, 5}, 40, {}}, {9, 8, 7, 255})}},
        {"all gone", 600, 400, {a, p}, {}},
    };
}

TEST(EffectTiles, TilesAfterAChangeEqualAWholeRebuild) {
    struct Way {
        std::uint32_t side;
        bool on_a_thread;
    };
    for (const Way way : {Way{256, false}, Way{16384, false}, Way{256, true}}) {
        for (const ChangeCase& k : change_cases()) {
            SCOPED_TRACE(k.name + ", tiles of " + std::to_string(way.side) + (way.on_a_thread ? ", on a thread" : ""));
            const std::uint32_t side = way.side;
            const RgbaImage base = busy_picture(k.width, k.height);
            CanvasHarness c(base);
            if (way.on_a_thread) canvas_textures(c.e).inline_pixels = 0;
            c.h.textures().keep_pixels();
            c.e.picture = std::make_shared<const RgbaImage>(base);  // sent again, now kept
            c.h.textures().set_max_side(side);
            show(c, k.before);
            const RgbaImage wanted_before = to_color_image(render::apply_pixel_effects(base, k.before), 0, 0, k.width, k.height);
            ASSERT_EQ(tiles_picture(c), wanted_before);
            const int created = c.h.textures().created();
            show(c, k.after);
            const RgbaImage wanted = to_color_image(render::apply_pixel_effects(base, k.after), 0, 0, k.width, k.height);
            const RgbaImage got = tiles_picture(c);
            ASSERT_EQ(got.pixels.size(), wanted.pixels.size());
            std::size_t differing = 0;
            for (std::size_t i = 0; i < got.pixels.size(); i += 4)
                differing += !std::equal(got.pixels.begin() + long(i), got.pixels.begin() + long(i) + 4, wanted.pixels.begin() + long(i));
            EXPECT_EQ(differing, 0u) << "pixels differing from a whole rebuild";
            EXPECT_EQ(c.h.textures().created(), created) << "the tiles keep their textures";
        }
    }
}

TEST(EffectTiles, AChangeInOneCornerSendsOnlyWhatItTouched) {
    // 1000 x 700 in tiles of 256: 4 x 3 tiles.
    CanvasHarness c(busy_picture(1000, 700));
    c.h.textures().set_max_side(256);
    show(c, {gauss({10, 10}, {100, 80}), pixels({700, 500}, {990, 690})});
    ASSERT_EQ(canvas_textures(c.e).tiles.size(), 12u);
    const int whole = c.h.textures().updated(), areas = c.h.textures().area_updates();
    const std::uint64_t sent = c.h.textures().sent_pixels();

    // The blur in the top left corner moves a little: the first tile only.
    show(c, {gauss({20, 20}, {120, 90}), pixels({700, 500}, {990, 690})});
    EXPECT_EQ(c.h.textures().updated(), whole) << "no tile is sent whole";
    EXPECT_EQ(c.h.textures().area_updates(), areas + 1);
    EXPECT_EQ(c.h.textures().sent_pixels() - sent, 110u * 80u) << "the old and the new rectangle together";

    // The pixelate in the bottom right corner grows over four tiles.
    show(c, {gauss({20, 20}, {120, 90}), pixels({600, 450}, {990, 690})});
    EXPECT_EQ(c.h.textures().updated(), whole);
    EXPECT_EQ(c.h.textures().area_updates(), areas + 1 + 4);
    EXPECT_EQ(c.h.textures().sent_pixels() - sent, 110u * 80u + 390u * 240u);

    // A change that changes nothing the tiles show sends nothing.
    const int before_arrow = c.h.textures().area_updates();
    c.e.annotations.push_back(arrow({10, 10}, {500, 500}));
    c.e.effects_stale = true;
    c.frame();
    EXPECT_EQ(c.h.textures().area_updates(), before_arrow);
    EXPECT_EQ(c.h.textures().updated(), whole);
}

TEST(EffectTiles, ALargeTileGetsOnlyTheChangedRectangle) {
    // However large a texture the graphics card holds, a full-HD picture is four tiles.
    CanvasHarness c(busy_picture(1920, 1080), 0.25f);
    ASSERT_EQ(canvas_textures(c.e).tiles.size(), 4u);
    ASSERT_EQ(canvas_textures(c.e).tiles[0].rect, (AreaRect{0, 0, kCanvasTileSide, kCanvasTileSide}));
    show(c, {gauss({100, 100}, {400, 300})});
    const int whole = c.h.textures().updated();
    const std::uint64_t sent = c.h.textures().sent_pixels();
    show(c, {gauss({100, 100}, {400, 300}, 80)});
    EXPECT_EQ(c.h.textures().updated(), whole);
    EXPECT_EQ(c.h.textures().sent_pixels() - sent, 300u * 200u);
}

TEST(EffectTiles, ANewPictureIsSentInFull) {
    CanvasHarness c(busy_picture(600, 400));
    c.h.textures().keep_pixels();
    c.e.picture = std::make_shared<const RgbaImage>(busy_picture(600, 400));
    show(c, {gauss({10, 10}, {100, 80})});
    const int whole = c.h.textures().updated();
    const RgbaImage other = gradient(600, 400);
    c.e.picture = std::make_shared<const RgbaImage>(other);
    show(c, {gauss({10, 10}, {100, 80})});
    EXPECT_EQ(c.h.textures().updated(), whole + 1);
    EXPECT_EQ(tiles_picture(c), to_color_image(render::apply_pixel_effects(other, c.e.annotations), 0, 0, 600, 400));
}

TEST(EffectTiles, ALargeChangeLandsLaterAndTheTilesShowThePreviousPictureMeanwhile) {
    const RgbaImage base = busy_picture(1600, 1000);
    CanvasHarness c(base, 0.25f);
    c.h.textures().keep_pixels();
    c.h.textures().set_max_side(512);
    const std::vector before{gauss({0, 0}, {1600, 1000}, 30)};
    show(c, before);
    const RgbaImage old = tiles_picture(c);
    ASSERT_EQ(old, to_color_image(render::apply_pixel_effects(base, before), 0, 0, 1600, 1000));

    // The strength of a blur over the whole picture changes twice before the first update lands.
    c.e.annotations = {gauss({0, 0}, {1600, 1000}, 60)};
    c.e.effects_stale = true;
    c.frame();
    ASSERT_TRUE(tiles_busy(c.e)) << "1.6 million pixels are worked out off the UI thread";
    EXPECT_EQ(tiles_picture(c), old) << "the tiles show the previous picture until the update lands";
    const std::vector after{gauss({0, 0}, {1600, 1000}, 90)};
    c.e.annotations = after;
    c.e.effects_stale = true;
    for (int frames = 0; frames < 4 && (c.e.effects_stale || tiles_busy(c.e)); ++frames) {
        c.frame();
        wait_for_tiles(c.e);
    }
    c.frame();
    EXPECT_FALSE(tiles_busy(c.e));
    EXPECT_FALSE(c.e.effects_stale);
    EXPECT_EQ(tiles_picture(c), to_color_image(render::apply_pixel_effects(base, after), 0, 0, 1600, 1000));
}

}  // namespace
}  // namespace kivo::editor

namespace kivo::editor {
namespace {

using namespace testing;

// An update made in the storage of the last one's pieces: the same memory
// comes back, and the pieces hold only what a fresh update holds.
TEST(EffectTiles, AnUpdateReusesTheLastPiecesStorageAndKeepsNothingOfThem) {
    const RgbaImage base = busy_picture(700, 500);
    const auto rects = tile_rects(base.width, base.height, 256);
    struct Case {
        const char* what;
        std::vector<Annotation> first, second;
    };
    const Case cases[] = {
        {"the same blur moved a little", {gauss({50, 40}, {600, 450})}, {gauss({52, 41}, {600, 450})}},
        {"a smaller pixelate", {pixels({0, 0}, {700, 500})}, {pixels({100, 100}, {300, 200}, 20)}},
    };
    for (const Case& c : cases) {
        const auto regions = [&](const std::vector<Annotation>& marks) {
            return render::stale_regions({}, marks, base.width, base.height);
        };
        TileUpdate first = update_tiles({}, base, c.first, regions(c.first), rects);
        std::vector<RgbaImage> spare;
        std::vector<const std::uint8_t*> storage;
        for (TilePiece& p : first.pieces) storage.push_back(p.pixels.pixels.data()), spare.push_back(std::move(p.pixels));
        const TileUpdate fresh = update_tiles({}, base, c.second, regions(c.second), rects);
        const TileUpdate reused = update_tiles({}, base, c.second, regions(c.second), rects, std::move(spare));
        ASSERT_EQ(reused.pieces.size(), fresh.pieces.size()) << c.what;
        for (std::size_t i = 0; i < reused.pieces.size(); ++i)
            EXPECT_EQ(reused.pieces[i].pixels, fresh.pieces[i].pixels) << c.what << ", piece " << i;
        // The second marks reach no further than the first: every piece fits in the storage it is given.
        for (std::size_t i = 0; i < std::min(reused.pieces.size(), storage.size()); ++i)
            EXPECT_EQ(reused.pieces[i].pixels.pixels.data(), storage[i]) << c.what << ", piece " << i;
    }
}

// A new picture goes to the tiles' textures a band of rows per frame: each
// frame sends no more than its budget, the tiles show only the rows they
// have (a texture kept from the picture before holds its old pixels below
// them), and once filled they equal the picture sent whole.
TEST(TileFilling, ANewPictureIsSentInBandsAndEndsEqualToTheWholePicture) {
    const RgbaImage first = busy_picture(600, 400);
    RgbaImage second = first;
    for (std::size_t i = 0; i < second.pixels.size(); i += 4)
        for (std::size_t k = 0; k < 3; ++k) second.pixels[i + k] = std::uint8_t(255 - second.pixels[i + k]);
    CanvasHarness c(first);
    c.h.textures().keep_pixels();
    c.h.textures().set_max_side(256);
    CanvasTextures& t = canvas_textures(c.e);
    t.upload_bytes = 256 * 4 * 100;  // a hundred rows of a whole tile
    c.e.picture = std::make_shared<const RgbaImage>(first);  // tiles of 256 made, now kept
    c.frame();
    for (int frames = 0; frames < 40 && tiles_filling(c.e); ++frames) c.frame();
    ASSERT_FALSE(tiles_filling(c.e));
    ASSERT_EQ(tiles_picture(c), to_color_image(first, 0, 0, 600, 400));

    const int created = c.h.textures().created();
    c.e.picture = std::make_shared<const RgbaImage>(second);
    const RgbaImage wanted = to_color_image(second, 0, 0, 600, 400);
    int frames = 0;
    for (; frames < 40; ++frames) {
        const std::uint64_t sent = c.h.textures().sent_pixels();
        c.frame();
        EXPECT_LE(c.h.textures().sent_pixels() - sent, t.upload_bytes / 4 + 256) << "at most a row over the budget";
        const RgbaImage shown = tiles_picture(c);
        for (const CanvasTile& tile : t.tiles)
            for (std::uint32_t y = tile.rect.y; y < tile.rect.y + tile.filled; ++y)
                ASSERT_TRUE(std::equal(shown.at(tile.rect.x, y), shown.at(tile.rect.x, y) + std::size_t(tile.rect.w) * 4,
                                       wanted.at(tile.rect.x, y)))
                    << "row " << y << " is drawn before it is sent";
        if (!tiles_filling(c.e)) break;
    }
    EXPECT_GT(frames, 2) << "600 x 400 pixels take several frames at this budget";
    EXPECT_FALSE(tiles_filling(c.e));
    EXPECT_EQ(tiles_picture(c), wanted);
    EXPECT_EQ(c.h.textures().created(), created) << "tiles of the same size keep their textures";
}

// A see-through picture's tiles are converted and sent through one staging
// picture that never holds more than a few rows of a tile, however many rows
// a frame sends; the tiles end equal to the picture converted whole.
TEST(TileFilling, ASeeThroughPictureGoesUpThroughASmallStagingPicture) {
    const RgbaImage picture = busy_picture(1024, 900);
    CanvasHarness c(busy_picture(8, 8));
    c.h.textures().keep_pixels();
    CanvasTextures& t = canvas_textures(c.e);
    c.e.picture = std::make_shared<const RgbaImage>(picture);
    for (int frames = 0; frames < 40 && (frames == 0 || tiles_filling(c.e)); ++frames) c.frame();
    ASSERT_FALSE(tiles_filling(c.e));
    EXPECT_GT(t.upload_bytes, kTileStagingBytes) << "a frame sends more than the staging picture holds";
    EXPECT_LE(t.staging.pixels.capacity(), kTileStagingBytes);
    EXPECT_EQ(tiles_picture(c), to_color_image(picture, 0, 0, 1024, 900));
}

}  // namespace
}  // namespace kivo::editor
