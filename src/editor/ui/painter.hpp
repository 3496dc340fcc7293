#pragma once
// Painting marks on the live canvas with the toolkit's painter. The geometry
// and constants are the renderer's (arrow heads, 96-point ellipses, the
// highlighter's width and alpha, text boxes, step numbers, stamp pieces, text
// layout); only the rasteriser differs. Colours are straight: the toolkit
// blends straight alpha, so a half-transparent mark looks as it will be saved.

#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <span>
#include <string_view>

#include <imgui.h>

#include "editor/model/annotation.hpp"
#include "shell/fonts.hpp"
#include "shell/textures.hpp"

namespace kivo::editor {

using model::P;

// The texture of a pasted picture, kept while a mark shows that picture. Its
// pixels go up a band of rows a frame (canvas_textures.hpp); the mark shows
// once they all have.
struct LayerTexture {
    std::weak_ptr<const RgbaImage> picture;
    shell::TextureHandle texture;  // none until its first rows are sent
    RgbaImage waiting;             // the pixels, until all their rows are sent
    std::uint32_t sent = 0;        // rows of `waiting` sent so far

    bool whole() const { return waiting.empty(); }
};
using LayerTextures = std::map<const RgbaImage*, LayerTexture>;

// Where picture points land on screen: offset + zoom x p.
struct Mapping {
    ImVec2 offset;
    float zoom = 1.0f;
    ImVec2 operator()(P p) const { return {offset.x + zoom * p.x, offset.y + zoom * p.y}; }
};

// The painter and the "annot" fonts it draws text with.
struct Painter {
    ImDrawList* list = nullptr;
    shell::Fonts* fonts = nullptr;
};

// The "annot" font baked nearest above `size` points; text is drawn scaled
// from a few baked sizes, never one per zoom step.
ImFont* annot_font(shell::Fonts& fonts, float size);

ImU32 to_im(model::Rgba c);
// #141414 on light colours, white on dark ones (luma above 150 is light).
ImU32 contrast_ink(model::Rgba c);
// The screen stroke: zoom x width, never under one point.
float screen_stroke(float zoom, float width);

struct TextEditState {
    std::size_t selection_start = 0, selection_end = 0, caret = 0;  // characters into the whole text
};

void paint_annotation(Painter& p, const model::Annotation& a, const Mapping& m, bool editing,
                      const LayerTextures& layers);
void paint_polyline(Painter& p, std::span<const P> points, const Mapping& m, float width, ImU32 color);
// A stamp at a screen centre with a screen diameter.
void paint_stamp(Painter& p, ImVec2 centre, float size, model::StampShape shape, model::Rgba color);
// A filled polygon: points[0] is the hub, the rest the rim; then its rim outlined 1 point wide.
void paint_fan(Painter& p, std::span<const ImVec2> points, ImU32 color);
// Multi-line text whose first line's top-left is `top_left` on screen, laid out by the renderer.
void paint_text_box(Painter& p, ImVec2 top_left, std::string_view text, float size, float zoom, ImU32 color,
                    ImU32 selection_color, std::optional<TextEditState> edit);
// Turns the vertices added to the list since `first_vertex` about `centre`, clockwise on screen.
void rotate_vertices(ImDrawList* list, int first_vertex, ImVec2 centre, float angle);

}  // namespace kivo::editor
