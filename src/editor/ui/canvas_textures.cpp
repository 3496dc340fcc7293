#include "editor/ui/canvas_textures.hpp"

#include <algorithm>
#include <set>

#include "editor/render/pixel_effects.hpp"
#include "editor/texture_bands.hpp"

namespace kivo::editor {

CanvasTextures& canvas_textures(Editor& e) {
    if (!e.canvas_textures) e.canvas_textures = std::make_shared<CanvasTextures>();
    return *e.canvas_textures;
}

std::vector<AreaRect> tile_rects(std::uint32_t width, std::uint32_t height, std::uint32_t max_side) {
    const std::uint32_t side = std::max(max_side, 256u);
    std::vector<AreaRect> out;
    for (std::uint32_t y = 0; y < height; y += side)
        for (std::uint32_t x = 0; x < width; x += side)
            out.push_back({x, y, std::min(side, width - x), std::min(side, height - y)});
    return out;
}

void refresh_tiles(shell::Textures& textures, Editor& e) {
    CanvasTextures& t = canvas_textures(e);
    if (!e.effects_stale && !t.tiles.empty()) return;
    const RgbaImage shown = render::apply_pixel_effects(*e.picture, e.annotations);
    std::vector<CanvasTile> old = std::move(t.tiles);
    t.tiles.clear();
    const auto rects = tile_rects(shown.width, shown.height, textures.max_side());
    for (std::size_t i = 0; i < rects.size(); ++i) {
        const AreaRect& r = rects[i];
        const RgbaImage pixels = to_color_image(shown, r.x, r.y, r.w, r.h);
        shell::TextureHandle texture;
        if (i < old.size() && old[i].texture.valid()) {
            texture = old[i].texture;
            texture.set(pixels);
        } else {
            texture = textures.load("editor-image", pixels);
        }
        t.tiles.push_back({std::move(texture), r});
    }
    e.effects_stale = false;
}

void refresh_layers(shell::Textures& textures, Editor& e) {
    CanvasTextures& t = canvas_textures(e);
    std::set<const RgbaImage*> shown;
    for (const Annotation& a : e.annotations) {
        const auto* im = a.kind.get<model::Kind::Image>();
        if (!im || !im->img) continue;
        const RgbaImage* key = im->img.get();
        shown.insert(key);
        const auto found = t.layers.find(key);
        if (found != t.layers.end() && found->second.picture.lock() == im->img) continue;
        const RgbaImage pixels = to_color_image(*im->img, 0, 0, im->img->width, im->img->height);
        t.layers[key] = LayerTexture{im->img, textures.load("image-layer", pixels)};
    }
    std::erase_if(t.layers, [&](const auto& entry) { return !shown.contains(entry.first); });
}

bool picture_has_transparency(CanvasTextures& t, const SharedPicture& picture) {
    if (t.transparency_of.lock() != picture) {
        t.transparency_of = picture;
        t.transparent = false;
        for (std::size_t i = 3; i < picture->pixels.size(); i += 4) {
            if (picture->pixels[i] != 255) {
                t.transparent = true;
                break;
            }
        }
    }
    return t.transparent;
}

}  // namespace kivo::editor
