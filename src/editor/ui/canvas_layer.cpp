#include "editor/ui/canvas_layer.hpp"

#include <algorithm>
#include <cmath>

#include "editor/model/geometry.hpp"
#include "editor/render/pixel_effects.hpp"
#include "editor/ui/canvas_textures.hpp"
#include "shell/image_blending.hpp"

namespace kivo::editor {

namespace {

constexpr float kCheckSide = 10.0f;

// One of the two still parts: the picture and the marks below the live one, or the marks above it.
struct Part {
    bool picture;
    std::size_t from, to;
};

std::size_t step_count(Part part) { return (part.picture ? 1 : 0) + part.to - part.from; }

// Steps [first, last) of the part (the picture, then its marks) drawn straight
// into the painter's list, inside its current clip rectangle.
void paint_steps(Painter& painter, const Editor& e, const CanvasTextures& t, const Mapping& map, ImVec2 pic_min,
                 ImVec2 pic_max, bool transparent, Part part, std::size_t first, std::size_t last) {
    const std::size_t marks_from = part.picture ? 1 : 0;
    if (part.picture && first == 0) {
        if (transparent) paint_checkerboard(painter.list, pic_min, pic_max);
        // A tile still being filled shows the rows it has.
        for (const CanvasTile& tile : t.tiles) {
            const AreaRect& r = tile.rect;
            if (tile.filled == 0) continue;
            painter.list->AddImage(tile.texture.id(), map(P{float(r.x), float(r.y)}),
                                   map(P{float(r.x + r.w), float(r.y + tile.filled)}), ImVec2(0, 0),
                                   ImVec2(1, float(tile.filled) / float(r.h)));
        }
    }
    paint_marks(painter, e, map, pic_min, pic_max, part.from + std::max(first, marks_from) - marks_from,
                part.from + last - marks_from);
}

void paint_directly(Painter& painter, const Editor& e, const CanvasTextures& t, const Mapping& map, ImVec2 pic_min,
                    ImVec2 pic_max, bool transparent, Part part) {
    paint_steps(painter, e, t, map, pic_min, pic_max, transparent, part, 0, step_count(part));
}

bool same_marks(const Editor& e, const MarkLayer& layer, Part part) {
    return std::equal(e.annotations.begin() + std::ptrdiff_t(part.from), e.annotations.begin() + std::ptrdiff_t(part.to),
                      layer.marks.begin(), layer.marks.end());
}

// The same view and marks' order: the key of a drawing that only brings
// textures further (the font atlas built again draws the same glyphs).
bool same_view(StillKey a, const StillKey& b) {
    a.tiles_version = b.tiles_version;
    a.font_texture = b.font_texture;
    a.font_count = b.font_count;
    return a == b;
}

// What drawing each step of the part costs the renderer: the pixels it covers
// inside the drawing's rectangle.
std::vector<double> step_pixels(const Editor& e, const CanvasTextures& t, const StillKey& key, const Mapping& map,
                                ImVec2 pic_min, ImVec2 pic_max, Part part) {
    const double scale = key.view[3];
    const auto covered = [&](ImVec2 a, ImVec2 b) {
        const double w = double(std::min(b.x, key.rect[2])) - std::max(a.x, key.rect[0]);
        const double h = double(std::min(b.y, key.rect[3])) - std::max(a.y, key.rect[1]);
        return w > 0 && h > 0 ? w * h * scale * scale : 0.0;
    };
    std::vector<double> out;
    if (part.picture) out.push_back(covered(pic_min, pic_max));
    for (std::size_t i = part.from; i < part.to; ++i) {
        const Annotation& a = e.annotations[i];
        std::optional<model::Box> box = is_long_stroke(a) ? long_stroke_box(a, t.strokes) : model::turned_box(a);
        if (!box) {
            out.push_back(0);
            continue;
        }
        const float grow = is_long_stroke(a) ? 0 : a.width;
        out.push_back(covered(map(P{box->min_x - grow, box->min_y - grow}), map(P{box->max_x + grow, box->max_y + grow})));
    }
    return out;
}

// Draws steps [first, last) of the part into `target`: afresh, or with `over`
// on top of the steps drawn before. False when the renderer could not.
bool draw_steps(shell::Gui& gui, const Editor& e, const CanvasTextures& t, MarkLayer& layer,
                shell::TextureHandle& target, const StillKey& key, const ImDrawList& window_list, const Mapping& map,
                ImVec2 pic_min, ImVec2 pic_max, Part part, std::size_t first, std::size_t last, bool over) {
    const ImGuiIO& io = ImGui::GetIO();
    if (!target.valid()) target = gui.textures().target(part.picture ? "editor-still" : "editor-still-above");
    if (!layer.list) layer.list = std::make_unique<ImDrawList>(ImGui::GetDrawListSharedData());
    ImDrawList& list = *layer.list;
    list._ResetForNewFrame();
    list.Flags = window_list.Flags;
    list.PushTextureID(io.Fonts->TexID);
    const ImVec2 lo{key.rect[0], key.rect[1]}, hi{key.rect[2], key.rect[3]};
    list.PushClipRect(lo, hi);
    Painter painter{&list, &gui.fonts()};
    paint_steps(painter, e, t, map, pic_min, pic_max, key.transparent, part, first, last);
    list.PopClipRect();
    list.PopTextureID();
    list._PopUnusedDrawCmd();
    ImDrawList* lists[] = {&list};
    ImDrawData data;
    data.Valid = true;
    data.CmdLists = lists;
    data.CmdListsCount = 1;
    data.TotalVtxCount = list.VtxBuffer.Size;
    data.TotalIdxCount = list.IdxBuffer.Size;
    data.DisplayPos = lo;
    data.DisplaySize = {hi.x - lo.x, hi.y - lo.y};
    data.FramebufferScale = io.DisplayFramebufferScale;
    return target.draw(data, over);
}

// The drawing now shows what the editor holds; glyphs asked for but not yet
// in the atlas come with its next build: it is drawn again then.
void shown_whole(shell::Gui& gui, const Editor& e, MarkLayer& layer, Part part) {
    layer.marks.assign(e.annotations.begin() + std::ptrdiff_t(part.from), e.annotations.begin() + std::ptrdiff_t(part.to));
    layer.current = layer.current && !gui.fonts().pending();
    ++layer.redraws;
}

// Draws the next steps of the drawing made over frames into `next`, as many as
// the frame's pixels allow (one at least); once whole, it is what the layer shows.
bool build_more(shell::Gui& gui, const Editor& e, const CanvasTextures& t, MarkLayer& layer,
                const ImDrawList& window_list, const Mapping& map, ImVec2 pic_min, ImVec2 pic_max, Part part) {
    const std::vector<double> pixels = step_pixels(e, t, layer.next_key, map, pic_min, pic_max, part);
    double left = double(t.still_pixels);
    std::size_t last = layer.next_step;
    do left -= pixels[last++];
    while (last < pixels.size() && pixels[last] <= left);
    if (!draw_steps(gui, e, t, layer, layer.next, layer.next_key, window_list, map, pic_min, pic_max, part,
                    layer.next_step, last, layer.next_step > 0))
        return false;
    layer.next_step = last;
    if (last < pixels.size()) return true;
    std::swap(layer.texture, layer.next);
    layer.key = layer.next_key;
    layer.building = false;
    shown_whole(gui, e, layer, part);
    return true;
}

// Brings the layer's texture up to what it should show: at once, or over
// frames when that only brings textures further and costs more pixels than a
// frame may draw. False when the renderer could not draw into it.
bool bring_up_to_date(shell::Gui& gui, const Editor& e, const CanvasTextures& t, MarkLayer& layer,
                      const ImDrawList& window_list, const Mapping& map, ImVec2 pic_min, ImVec2 pic_max, Part part,
                      const StillKey& key) {
    const bool marks_same = same_marks(e, layer, part);
    // A drawing under way for another view or other marks would show them wrong.
    if (layer.building && !(marks_same && same_view(layer.next_key, key))) layer.building = false;
    if (layer.building) return build_more(gui, e, t, layer, window_list, map, pic_min, pic_max, part);
    if (layer.current && layer.key == key && marks_same) return true;
    const bool may_spread = layer.redraws > 0 && layer.texture.valid() && marks_same && same_view(layer.key, key);
    if (may_spread) {
        const std::vector<double> pixels = step_pixels(e, t, key, map, pic_min, pic_max, part);
        double all = 0;
        for (double p : pixels) all += p;
        if (all > double(t.still_pixels)) {
            // Textures that change while it is made leave it stale: made again after.
            layer.current = true;
            layer.building = true;
            layer.next_key = key;
            layer.next_step = 0;
            return build_more(gui, e, t, layer, window_list, map, pic_min, pic_max, part);
        }
    }
    layer.key = key;
    layer.current = true;
    if (!draw_steps(gui, e, t, layer, layer.texture, key, window_list, map, pic_min, pic_max, part, 0,
                    step_count(part), false))
        return false;
    shown_whole(gui, e, layer, part);
    return true;
}

// Shows the part from the layer's texture, drawn again first when what it shows changed.
void paint_part(shell::Gui& gui, Editor& e, MarkLayer& layer, ImDrawList* list, const Mapping& map, ImVec2 pic_min,
                ImVec2 pic_max, Part part) {
    CanvasTextures& t = canvas_textures(e);
    const bool transparent = picture_has_transparency(t, e.picture);
    // The visible part of the picture, widened to whole points so that the texture's pixels meet the screen's.
    const ImVec2 lo{std::floor(std::max(pic_min.x, list->GetClipRectMin().x)),
                    std::floor(std::max(pic_min.y, list->GetClipRectMin().y))};
    const ImVec2 hi{std::ceil(std::min(pic_max.x, list->GetClipRectMax().x)),
                    std::ceil(std::min(pic_max.y, list->GetClipRectMax().y))};
    if (hi.x <= lo.x || hi.y <= lo.y) return;
    if (!t.layers_enabled) {
        Painter painter{list, &gui.fonts()};
        paint_directly(painter, e, t, map, pic_min, pic_max, transparent, part);
        return;
    }
    const ImGuiIO& io = ImGui::GetIO();
    const StillKey key{{lo.x, lo.y, hi.x, hi.y},
                       {map.offset.x, map.offset.y, map.zoom, io.DisplayFramebufferScale.x},
                       part.picture ? t.tiles_version : 0,
                       io.Fonts->TexID,
                       io.Fonts->Fonts.Size,
                       part.picture && transparent,
                       part.from};
    if (!bring_up_to_date(gui, e, t, layer, *list, map, pic_min, pic_max, part, key)) {
        // The renderer cannot draw into textures: draw everything each frame as before.
        t.layers_enabled = false;
        t.below = {};
        t.above = {};
        Painter painter{list, &gui.fonts()};
        paint_directly(painter, e, t, map, pic_min, pic_max, transparent, part);
        return;
    }
    // The lower part covers the picture, so its pixels are whole; the upper one is see-through.
    if (part.picture) list->AddImage(layer.texture.id(), lo, hi, {0, 1}, {1, 0});
    else shell::add_premultiplied_image(list, layer.texture.id(), lo, hi, {0, 1}, {1, 0});
}

}  // namespace

std::size_t first_live_mark(const Editor& e) {
    std::size_t live = e.annotations.size();
    if (e.selected) live = std::min(live, *e.selected);
    if (e.editing) live = std::min(live, *e.editing);
    return live;
}

void paint_marks(Painter& painter, const Editor& e, const Mapping& map, ImVec2 pic_min, ImVec2 pic_max,
                 std::size_t from, std::size_t to) {
    const bool dragging_selected = e.move_drag || e.resize_drag || e.rotate_drag;
    const LayerTextures& layers = e.canvas_textures->layers;
    painter.list->PushClipRect(pic_min, pic_max, true);
    for (std::size_t i = from; i < to && i < e.annotations.size(); ++i) {
        const Annotation& mark = e.annotations[i];
        const bool editing = e.editing == i;
        // A mark being dragged shows outside the picture until the canvas grows for it.
        const bool unclipped = dragging_selected && e.selected == i && !render::is_pixel_effect(mark);
        if (unclipped) painter.list->PushClipRectFullScreen();
        const int first_vertex = painter.list->VtxBuffer.Size;
        if (is_long_stroke(mark)) paint_long_stroke(painter, mark, map, e.canvas_textures->strokes);
        else paint_annotation(painter, mark, map, editing, layers);
        if (mark.rotation != 0.0f && !editing) {
            const model::Box b = model::bounds(mark);
            rotate_vertices(painter.list, first_vertex, map(P{(b.min_x + b.max_x) / 2, (b.min_y + b.max_y) / 2}),
                            mark.rotation);
        }
        if (unclipped) painter.list->PopClipRect();
    }
    painter.list->PopClipRect();
}

void paint_checkerboard(ImDrawList* list, ImVec2 pic_min, ImVec2 pic_max) {
    const ImVec2 lo{std::max(pic_min.x, list->GetClipRectMin().x), std::max(pic_min.y, list->GetClipRectMin().y)};
    const ImVec2 hi{std::min(pic_max.x, list->GetClipRectMax().x), std::min(pic_max.y, list->GetClipRectMax().y)};
    if (hi.x <= lo.x || hi.y <= lo.y) return;
    list->AddRectFilled(lo, hi, IM_COL32(235, 235, 235, 255));
    const int first_row = int(std::floor((lo.y - pic_min.y) / kCheckSide));
    for (int row = first_row;; ++row) {
        const float y0 = pic_min.y + float(row) * kCheckSide;
        if (y0 >= hi.y) break;
        const float shift = (row % 2) ? kCheckSide : 0.0f;
        const int first = int(std::floor((lo.x - pic_min.x - shift) / (2 * kCheckSide)));
        for (int k = std::max(first, 0);; ++k) {
            const float x0 = pic_min.x + shift + float(k) * 2 * kCheckSide;
            if (x0 >= hi.x) break;
            list->AddRectFilled({std::max(x0, lo.x), std::max(y0, lo.y)},
                                {std::min(x0 + kCheckSide, hi.x), std::min(y0 + kCheckSide, hi.y)},
                                IM_COL32(200, 200, 200, 255));
        }
    }
}

void paint_still_part(shell::Gui& gui, Editor& e, ImDrawList* list, const Mapping& map, ImVec2 pic_min,
                      ImVec2 pic_max) {
    paint_part(gui, e, canvas_textures(e).below, list, map, pic_min, pic_max, {true, 0, first_live_mark(e)});
}

void paint_marks_above(shell::Gui& gui, Editor& e, ImDrawList* list, const Mapping& map, ImVec2 pic_min,
                       ImVec2 pic_max) {
    CanvasTextures& t = canvas_textures(e);
    const std::size_t from = first_live_mark(e) + 1;
    if (from >= e.annotations.size()) {
        // Nothing above: its texture goes.
        t.above.texture = {};
        t.above.marks.clear();
        t.above.current = false;
        return;
    }
    paint_part(gui, e, t.above, list, map, pic_min, pic_max, {false, from, e.annotations.size()});
}

}  // namespace kivo::editor
