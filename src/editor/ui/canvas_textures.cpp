#include "editor/ui/canvas_textures.hpp"

#include <algorithm>
#include <set>
#include <thread>

#include "editor/layer_pictures.hpp"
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

namespace {

std::uint32_t processors() { return std::max(1u, std::thread::hardware_concurrency()); }

std::vector<Annotation> pixel_effect_marks(const std::vector<Annotation>& marks) {
    std::vector<Annotation> out;
    for (const Annotation& a : marks)
        if (render::is_pixel_effect(a)) out.push_back(a);
    return out;
}

bool same_layout(const CanvasTextures& t, const Editor& e, const std::vector<AreaRect>& rects) {
    if (t.tiles_of.lock() != e.picture || t.tiles.size() != rects.size()) return false;
    for (std::size_t i = 0; i < rects.size(); ++i)
        if (t.tiles[i].rect != rects[i] || (t.tiles[i].filled > 0 && !t.tiles[i].texture.valid())) return false;
    return true;
}

// The kept picture becomes a copy of the base, in the storage it already has.
void copy_base(RgbaImage& shown, const RgbaImage& base) {
    shown.width = base.width;
    shown.height = base.height;
    shown.pixels.assign(base.pixels.begin(), base.pixels.end());
}

// What the tiles show: the kept picture, or the base itself while no mark changes pixels.
const RgbaImage& tile_source(const CanvasTextures& t, const RgbaImage& base) {
    return t.tile_effects.empty() ? base : t.shown;
}

// The tiles are made afresh for the layout `rects`, empty: fill_tiles() makes
// the textures they lack and sends their pixels. A tile's texture of the same
// size is kept; one of another size is let go (the shell keeps it for a
// texture of its size).
PixelView empty_tile(const AreaRect& r) { return PixelView(nullptr, r.w, r.h, std::size_t(r.w) * 4, PixelOrder::Rgba); }

void rebuild_all(CanvasTextures& t, const RgbaImage& base, const std::vector<AreaRect>& rects) {
    if (t.tile_effects.empty()) {
        t.shown = RgbaImage{};
    } else {
        copy_base(t.shown, base);
        render::apply_pixel_effects_in_place(t.shown, t.tile_effects);
    }
    std::vector<CanvasTile> old = std::move(t.tiles);
    t.tiles.clear();
    for (std::size_t i = 0; i < rects.size(); ++i) {
        const AreaRect& r = rects[i];
        const bool same_size = i < old.size() && old[i].texture.valid() && old[i].texture.size().x == float(r.w) &&
                               old[i].texture.size().y == float(r.h);
        shell::TextureHandle texture = same_size ? old[i].texture : shell::TextureHandle{};
        if (same_size) texture.set(empty_tile(r));
        t.tiles.push_back({std::move(texture), r, 0});
    }
    ++t.tiles_version;
}

// Sends `rows` more rows of the tile. An opaque picture goes up as it is;
// otherwise through `staging`, converted a few rows at a time.
void send_rows(CanvasTextures& t, CanvasTile& tile, const RgbaImage& source, std::uint32_t rows, bool as_is) {
    const AreaRect& r = tile.rect;
    const std::uint32_t y = r.y + tile.filled;
    if (as_is) {
        tile.texture.set_area(0, tile.filled, PixelView(source.at(r.x, y), r.w, rows,
                                                               std::size_t(source.width) * 4, PixelOrder::Rgba));
    } else {
        const auto most = std::uint32_t(std::max<std::uint64_t>(kTileStagingBytes / (std::uint64_t(r.w) * 4), 1));
        for (std::uint32_t done = 0; done < rows;) {
            const std::uint32_t n = std::min(rows - done, most);
            to_color_image(source, r.x, y + done, r.w, n, processors(), t.staging);
            tile.texture.set_area(0, tile.filled + done, t.staging);
            done += n;
        }
    }
    tile.filled += rows;
}

// The next rows of the tiles not yet filled, up to the frame's budget; a
// tile's texture is made with its first rows.
void fill_tiles(shell::Textures& textures, CanvasTextures& t, const RgbaImage& base, bool opaque) {
    if (t.work) return;  // the kept picture is away with it
    const RgbaImage& source = tile_source(t, base);
    const bool as_is = opaque && t.tile_effects.empty();
    std::uint64_t budget = std::max<std::uint64_t>(t.upload_bytes, 1);
    for (CanvasTile& tile : t.tiles) {
        const std::uint64_t row_bytes = std::uint64_t(tile.rect.w) * 4;
        // Making the texture costs about as much as sending its pixels.
        if (tile.filled < tile.rect.h && budget > 0 && !tile.texture.valid()) {
            tile.texture = textures.load("editor-image", empty_tile(tile.rect));
            budget -= std::min(budget, row_bytes * tile.rect.h);
            if (budget == 0) return;
        }
        while (tile.filled < tile.rect.h && budget > 0) {
            const auto rows = std::uint32_t(std::clamp<std::uint64_t>(budget / row_bytes, 1, tile.rect.h - tile.filled));
            budget -= std::min(budget, rows * row_bytes);
            send_rows(t, tile, source, rows, as_is);
            ++t.tiles_version;
        }
        if (budget == 0) return;
    }
}

// Uploaded, the pieces' storage is kept for the next update's.
void send_pieces(CanvasTextures& t, std::vector<TilePiece>& pieces) {
    for (TilePiece& p : pieces) {
        // A tile without its texture yet gets these pixels with its rows.
        if (t.tiles[p.tile].texture.valid()) t.tiles[p.tile].texture.set_area(p.x, p.y, p.pixels);
        t.spare_pieces.push_back(std::move(p.pixels));
    }
    if (!pieces.empty()) ++t.tiles_version;
}

std::uint64_t pixel_count(const std::vector<render::PixelRegion>& regions) {
    std::uint64_t n = 0;
    for (const render::PixelRegion& r : regions) n += std::uint64_t(r.x1 - r.x0) * (r.y1 - r.y0);
    return n;
}

// Takes a finished update: its pieces go to the tiles if they still show the
// picture it was made for.
void land_work(CanvasTextures& t, bool same) {
    if (!t.work) return;
    if (!t.work->result) {
        if (!t.work->thread.finished()) return;
        t.work->result = t.work->thread.join();
    }
    const std::unique_ptr<TileWork> work = std::move(t.work);
    auto& update = *work->result;
    if (!update) {
        // The thread died: nothing is known of the kept picture, so the next refresh starts afresh.
        t.tiles_of.reset();
        return;
    }
    t.shown = std::move(update->shown);
    t.tile_effects = work->effects;
    if (same) send_pieces(t, update->pieces);
    else t.tiles_of.reset();
    for (TilePiece& p : update->pieces)
        if (!p.pixels.pixels.empty()) t.spare_pieces.push_back(std::move(p.pixels));
}

}  // namespace

TileUpdate update_tiles(RgbaImage shown, const RgbaImage& base, const std::vector<Annotation>& after,
                        const std::vector<render::PixelRegion>& regions, const std::vector<AreaRect>& rects,
                        std::vector<RgbaImage> spare) {
    TileUpdate out;
    if (after.empty()) {
        shown = RgbaImage{};
    } else {
        // Without effects before, the kept picture was the base itself.
        if (shown.width != base.width || shown.height != base.height) copy_base(shown, base);
        render::reapply_pixel_effects(shown, base, after, regions);
    }
    const RgbaImage& source = after.empty() ? base : shown;
    std::reverse(spare.begin(), spare.end());  // the first piece takes the first piece's storage
    for (std::size_t i = 0; i < rects.size(); ++i) {
        const AreaRect& r = rects[i];
        for (const render::PixelRegion& g : regions) {
            const std::uint32_t x0 = std::max(g.x0, r.x), x1 = std::min(g.x1, r.x + r.w);
            const std::uint32_t y0 = std::max(g.y0, r.y), y1 = std::min(g.y1, r.y + r.h);
            if (x0 >= x1 || y0 >= y1) continue;
            RgbaImage pixels;
            if (!spare.empty()) pixels = std::move(spare.back()), spare.pop_back();
            to_color_image(source, x0, y0, x1 - x0, y1 - y0, processors(), pixels);
            out.pieces.push_back({i, x0 - r.x, y0 - r.y, std::move(pixels)});
        }
    }
    out.shown = std::move(shown);
    return out;
}

namespace {

void bring_tiles_up_to_date(shell::Textures& textures, Editor& e) {
    CanvasTextures& t = canvas_textures(e);
    const RgbaImage& base = *e.picture;
    const auto rects = tile_rects(base.width, base.height, std::min(textures.max_side(), kCanvasTileSide));
    land_work(t, same_layout(t, e, rects));
    const bool same = same_layout(t, e, rects);
    if (!e.effects_stale && same) return;
    if (t.work) {
        if (same) return;  // the change is taken up once the running update lands
        wait_for_tiles(e);
        land_work(t, false);
    }
    std::vector<Annotation> effects = pixel_effect_marks(e.annotations);
    e.effects_stale = false;
    if (!same) {
        t.tile_effects = std::move(effects);
        rebuild_all(t, base, rects);
        t.tiles_of = e.picture;
        return;
    }
    const auto regions = render::stale_regions(t.tile_effects, effects, base.width, base.height);
    if (regions.empty()) {
        t.tile_effects = std::move(effects);
        return;
    }
    // The first effect mark makes the kept picture from the whole base first.
    const bool first = !effects.empty() && (t.shown.width != base.width || t.shown.height != base.height);
    const std::uint64_t work_pixels = pixel_count(regions) + (first ? std::uint64_t(base.width) * base.height : 0);
    if (work_pixels <= t.inline_pixels) {
        TileUpdate update = update_tiles(std::move(t.shown), base, effects, regions, rects, std::move(t.spare_pieces));
        t.spare_pieces.clear();
        t.shown = std::move(update.shown);
        t.tile_effects = std::move(effects);
        send_pieces(t, update.pieces);
        return;
    }
    auto work = std::make_unique<TileWork>();
    work->effects = effects;
    work->thread = spawn("canvas tiles", [shown = std::move(t.shown), base = e.picture, effects = std::move(effects),
                                          regions, rects, spare = std::move(t.spare_pieces)]() mutable {
        return update_tiles(std::move(shown), *base, effects, regions, rects, std::move(spare));
    });
    t.spare_pieces.clear();
    t.work = std::move(work);
}

}  // namespace

void refresh_tiles(shell::Textures& textures, Editor& e) {
    bring_tiles_up_to_date(textures, e);
    CanvasTextures& t = canvas_textures(e);
    fill_tiles(textures, t, *e.picture, !picture_has_transparency(t, e.picture));
}

bool tiles_busy(const Editor& e) { return e.canvas_textures && e.canvas_textures->work; }

bool tiles_filling(const Editor& e) {
    return e.canvas_textures && std::ranges::any_of(e.canvas_textures->tiles, [](const CanvasTile& tile) {
               return tile.filled < tile.rect.h;
           });
}

void wait_for_tiles(Editor& e) {
    CanvasTextures& t = canvas_textures(e);
    if (t.work && !t.work->result) t.work->result = t.work->thread.join();
}

namespace {

// The next rows of the layers' textures, up to a frame's budget (at least a
// row); a texture is made with its first rows and costs as much as its pixels.
// The still parts are drawn again once a layer is whole.
void fill_layers(shell::Textures& textures, CanvasTextures& t) {
    std::uint64_t budget = std::max<std::uint64_t>(t.upload_bytes, 1);
    for (auto& [key, layer] : t.layers) {
        if (layer.whole()) continue;
        const RgbaImage& pixels = layer.waiting;
        const std::uint64_t row_bytes = std::uint64_t(pixels.width) * 4;
        if (!layer.texture.valid()) {
            layer.texture = textures.load(
                "image-layer", PixelView(nullptr, pixels.width, pixels.height, row_bytes, PixelOrder::Rgba));
            budget -= std::min(budget, row_bytes * pixels.height);
            if (budget == 0) return;
        }
        const auto rows = std::uint32_t(std::clamp<std::uint64_t>(budget / row_bytes, 1, pixels.height - layer.sent));
        layer.texture.set_area(0, layer.sent, PixelView(pixels.at(0, layer.sent), pixels.width, rows, row_bytes,
                                                        PixelOrder::Rgba));
        layer.sent += rows;
        budget -= std::min(budget, rows * row_bytes);
        if (layer.sent == pixels.height) {
            layer.waiting = RgbaImage{};
            t.below.current = t.above.current = false;
        }
        if (budget == 0) return;
    }
}

}  // namespace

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
        // The pictures of an opened picture's marks come shrunk from its
        // worker; one placed since is shrunk here, once.
        std::optional<RgbaImage> made = take_layer_picture(im->img);
        t.layers[key] = LayerTexture{im->img, {}, made ? std::move(*made) : layer_pixels(*im->img, im->w, im->h)};
    }
    std::erase_if(t.layers, [&](const auto& entry) { return !shown.contains(entry.first); });
    // The picture's own tiles go up first, the layers in the frames after.
    if (t.tiles_were_up) fill_layers(textures, t);
    t.tiles_were_up = !t.tiles.empty() && !tiles_filling(e);
}

bool layers_filling(const Editor& e) {
    return e.canvas_textures &&
           std::ranges::any_of(e.canvas_textures->layers, [](const auto& entry) { return !entry.second.whole(); });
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
