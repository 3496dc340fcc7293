// A library picture whose marks place a large picture: the worker that opens
// it also makes that picture's texture pixels, shrunk once to the size the
// mark covers, and the canvas only sends those to the graphics card; it
// neither copies nor shrinks the large picture itself.

#include <gtest/gtest.h>

#include "canvas_harness.hpp"
#include "editor/layer_pictures.hpp"
#include "editor/open_picture.hpp"
#include "editor/save.hpp"
#include "editor/ui/canvas_textures.hpp"
#include "test_support/temp_dir.hpp"

namespace kivo::editor {
namespace {

using namespace testing;

TEST(PlacedPicture, AnOpenedPicturesPlacedPictureComesShrunkFromItsWorker) {
    test_support::TempDir dir;
    const std::filesystem::path path = dir / "shot.png";
    Annotation placed = image_mark(gradient(1200, 900), {20, 10});
    auto& kind = *placed.kind.get<Kind::Image>();
    kind.w = 120, kind.h = 90;  // placed at a tenth of its size
    const std::vector<Annotation> marks{placed, arrow({1, 1}, {20, 15})};
    ASSERT_TRUE(save_edit(path, gradient(320, 240), marks, plain_effects(), 1, true));

    Fixture f;
    auto opened = open_library_picture(path, f.clipboard);
    ASSERT_TRUE(opened) << opened.error().full();
    EXPECT_EQ(kept_layer_pictures(), 1u) << "the worker made no texture pixels";
    const model::SharedImage picture = opened->annotations[0].kind.get<Kind::Image>()->img;
    ASSERT_EQ(picture->width, 1200u);

    CanvasHarness c(gradient(320, 240));
    c.h.textures().keep_pixels();
    c.e = std::move(*opened);
    c.frame();
    // Its texture goes up in the frames after the picture's own tiles.
    for (int frames = 0; frames < 10 && layers_filling(c.e); ++frames) c.frame();
    const LayerTextures& layers = canvas_textures(c.e).layers;
    ASSERT_EQ(layers.size(), 1u);
    const shell::TextureHandle& texture = layers.begin()->second.texture;
    EXPECT_EQ(texture.size().x, 120.0f) << "the canvas sent the large picture";
    EXPECT_EQ(texture.size().y, 90.0f);
    EXPECT_EQ(c.h.textures().pixels(reinterpret_cast<std::uintptr_t>(texture.id())), layer_pixels(*picture, 120, 90));
    EXPECT_EQ(kept_layer_pictures(), 0u) << "the canvas made its own instead of taking the worker's";
}

// A picture placed while the picture is open (pasted) is shrunk in the frame
// once, to its mark's size, and shows the same picture smaller.
TEST(PlacedPicture, APastedPictureIsSentShrunkToItsMark) {
    CanvasHarness c(gradient(320, 240));
    Annotation placed = image_mark(gradient(1200, 900), {0, 0});
    auto& kind = *placed.kind.get<Kind::Image>();
    kind.w = 300, kind.h = 225;
    c.e.annotations = {placed};
    c.frame();
    const LayerTextures& layers = canvas_textures(c.e).layers;
    ASSERT_EQ(layers.size(), 1u);
    EXPECT_EQ(layers.begin()->second.texture.size().x, 300.0f);
    EXPECT_EQ(layers.begin()->second.texture.size().y, 225.0f);
}

// A placed picture whose texture is more than a frame sends goes up a band
// of rows a frame once the picture's tiles are up, as they do: no frame sends
// more than the budget, and the texture ends equal to the pixels sent whole.
TEST(PlacedPicture, ALargePlacedPictureIsSentInBandsOverFrames) {
    CanvasHarness c(gradient(64, 48));
    c.h.textures().keep_pixels();
    CanvasTextures& t = canvas_textures(c.e);
    t.upload_bytes = 300 * 4 * 20;  // twenty rows of the placed picture
    Annotation placed = image_mark(gradient(1200, 900), {0, 0});
    auto& kind = *placed.kind.get<Kind::Image>();
    kind.w = 300, kind.h = 225;
    c.e.annotations = {placed};
    int frames = 0;
    for (; frames < 40; ++frames) {
        const std::uint64_t sent = c.h.textures().sent_pixels();
        c.frame();
        EXPECT_LE(c.h.textures().sent_pixels() - sent, t.upload_bytes / 4 + 300) << "at most a row over the budget";
        if (!layers_filling(c.e)) break;
    }
    EXPECT_GT(frames, 5) << "225 rows take several frames at twenty a frame";
    ASSERT_FALSE(layers_filling(c.e));
    const LayerTextures& layers = t.layers;
    ASSERT_EQ(layers.size(), 1u);
    const shell::TextureHandle& texture = layers.begin()->second.texture;
    EXPECT_EQ(c.h.textures().pixels(reinterpret_cast<std::uintptr_t>(texture.id())),
              layer_pixels(*kind.img, 300, 225));
}

}  // namespace
}  // namespace kivo::editor
