#pragma once
// The canvas's textures: the picture after its pixel effects, cut into tiles
// the graphics card can hold, and one texture per pasted picture. Kept beside
// the editor (Editor::canvas_textures) with the canvas's toolkit bookkeeping.

#include <cstdint>
#include <memory>
#include <optional>
#include <vector>

#include "core/thread.hpp"
#include "editor/editor.hpp"
#include "editor/render/effects.hpp"
#include "editor/ui/canvas_layer.hpp"
#include "editor/ui/painter.hpp"
#include "editor/ui/stroke_textures.hpp"
#include "shell/textures.hpp"

namespace kivo::editor {

struct CanvasTile {
    shell::TextureHandle texture;  // none until its first rows are sent
    AreaRect rect;  // picture pixels
    std::uint32_t filled = 0;  // rows from the top sent so far; the rest is not drawn yet
};

// The longest side of a tile, whatever the graphics card could hold: a
// tile's texture is made when its first rows are sent, and making one is
// paid for all its pixels at once (a whole 4K picture's would hold a frame
// up for a few hundred milliseconds on a software renderer).
inline constexpr std::uint32_t kCanvasTileSide = 1024;

// New tiles are sent to the graphics card a band of rows at a time, about
// this many bytes a frame: a whole 4K picture in one frame would hold it up
// for a few hundred milliseconds on a software renderer.
inline constexpr std::uint64_t kTileUploadBytesPerFrame = 4u << 20;

// Rows converted for the tiles go up through the staging picture at most
// this many bytes at a time: a whole frame's budget converted at once kept
// that much aside for as long as the picture stays open.
inline constexpr std::uint64_t kTileStagingBytes = 1u << 20;

// A change of effect marks covering up to this many pixels is worked out at
// once; a larger one would hold up the frame.
inline constexpr std::uint64_t kTileWorkInlinePixels = 1u << 20;

// A rectangle of new texture pixels for the tile `tile`, at (x, y) in it.
struct TilePiece {
    std::size_t tile = 0;
    std::uint32_t x = 0, y = 0;
    RgbaImage pixels;
};

// The kept picture brought up to date in some regions, and what the tiles get of them.
struct TileUpdate {
    RgbaImage shown;
    std::vector<TilePiece> pieces;
};

// A large update worked out on its own thread; the tiles show the previous
// picture until it lands. Destroying it waits for the thread.
struct TileWork {
    TileWork() = default;
    TileWork(TileWork&&) = default;
    TileWork& operator=(TileWork&&) = default;
    ~TileWork() {
        if (thread.joinable()) (void)thread.join();
    }
    JoinHandle<TileUpdate> thread;
    std::optional<Result<TileUpdate>> result;  // taken from the thread once it ended
    std::vector<Annotation> effects;           // what the picture shows once it lands
};

struct CanvasTextures {
    std::vector<CanvasTile> tiles;
    // What the tiles show: the picture and its pixel-effect marks, and the
    // picture with those applied, kept so that a change of the marks redoes
    // only the rectangles it touched (empty while no mark changes pixels).
    std::weak_ptr<const RgbaImage> tiles_of;
    std::vector<Annotation> tile_effects;
    RgbaImage shown;  // away with `work` while it runs
    std::unique_ptr<TileWork> work;
    // The last update's pieces, uploaded: their storage takes the next
    // update's pieces (away with `work` while it runs). A tile rebuilt whole
    // goes up through `staging` (kTileStagingBytes at most) when it is converted.
    std::vector<RgbaImage> spare_pieces;
    RgbaImage staging;
    // Changes of effect marks covering more pixels are worked out off the UI thread.
    std::uint64_t inline_pixels = kTileWorkInlinePixels;
    // Bytes of new tiles sent per frame (at least one row).
    std::uint64_t upload_bytes = kTileUploadBytesPerFrame;
    std::uint64_t tiles_version = 0;  // counts changes of the tiles' pixels
    // The still parts under and over the live mark (canvas_layer.hpp).
    MarkLayer below, above;
    // The pixels the layers may draw a frame (a drawing of more is spread over frames).
    std::uint64_t still_pixels = kStillPixelsPerFrame;
    // Off: everything is drawn each frame, as the reference the layers are held to.
    bool layers_enabled = true;
    LayerTextures layers;
    bool tiles_were_up = false;  // every tile filled at the end of the frame before
    StrokeTextures strokes;
    // Whether the picture has a pixel that is not opaque, worked out once per picture.
    std::weak_ptr<const RgbaImage> transparency_of;
    bool transparent = false;
    // The toolkit's side of the pointer: a drag in progress, a release to ignore.
    bool dragging = false;
    bool skip_release = false;
};

CanvasTextures& canvas_textures(Editor& e);

// Tiles of side max(`max_side`, 256) in rows from the top, each row from the left.
std::vector<AreaRect> tile_rects(std::uint32_t width, std::uint32_t height, std::uint32_t max_side);
// Rebuilds the tiles (of kCanvasTileSide at most) when the effects are stale
// or there are none; tiles keep their textures. When only effect marks changed, only the rectangles they
// touched are worked out again and sent to the tiles that hold them; a large
// change is worked out on a thread and lands in a later frame. Rebuilt tiles
// are filled from the top over as many frames as their size takes.
void refresh_tiles(shell::Textures& textures, Editor& e);
// Whether an update of the tiles is being worked out off the UI thread (the
// canvas keeps asking for frames until it lands).
bool tiles_busy(const Editor& e);
// Whether some tile still waits for rows (the canvas keeps asking for frames).
bool tiles_filling(const Editor& e);
// Waits until the update being worked out (if any) is ready; the next refresh takes it.
void wait_for_tiles(Editor& e);
// The kept picture `shown` (the base with `before` applied, or empty when
// `before` had no marks) with `after` applied instead in `regions`, and the
// pieces of it the tiles `rects` need, made in the storage of `spare`
// (earlier pieces, whose pixels are all written over).
TileUpdate update_tiles(RgbaImage shown, const RgbaImage& base, const std::vector<Annotation>& after,
                        const std::vector<render::PixelRegion>& regions, const std::vector<AreaRect>& rects,
                        std::vector<RgbaImage> spare = {});
// A texture per pasted picture shown by some mark; the others are dropped.
// Their pixels go up a band of rows a frame within the tiles' budget, once
// the tiles are filled: a placed picture's texture sent whole held the frame
// that opened it.
void refresh_layers(shell::Textures& textures, Editor& e);
// Whether some placed picture's texture still waits for rows.
bool layers_filling(const Editor& e);
bool picture_has_transparency(CanvasTextures& t, const SharedPicture& picture);

}  // namespace kivo::editor
