#pragma once
// The canvas's textures: the picture after its pixel effects, cut into tiles
// the graphics card can hold, and one texture per pasted picture. Kept beside
// the editor (Editor::canvas_textures) with the canvas's toolkit bookkeeping.

#include <cstdint>
#include <memory>
#include <vector>

#include "editor/editor.hpp"
#include "editor/ui/painter.hpp"
#include "shell/textures.hpp"

namespace kivo::editor {

struct CanvasTile {
    shell::TextureHandle texture;
    AreaRect rect;  // picture pixels
};

struct CanvasTextures {
    std::vector<CanvasTile> tiles;
    LayerTextures layers;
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
// Rebuilds the tiles when the effects are stale or there are none; tiles keep their textures.
void refresh_tiles(shell::Textures& textures, Editor& e);
// A texture per pasted picture shown by some mark; the others are dropped.
void refresh_layers(shell::Textures& textures, Editor& e);
bool picture_has_transparency(CanvasTextures& t, const SharedPicture& picture);

}  // namespace kivo::editor
