/*
 * Draws annotations on an ImGui draw list, as the live view of marks the renderer also knows how
 * to draw. paint_annotation picks a painter by the mark's kind; positions pass through the Mapping
 * into screen points, and widths and sizes are scaled by its zoom. Text, stamp pieces and
 * contrasting ink are measured or shaped by the render functions, so both sides share one layout.
 * Long lines, discs and glyphs are tested against the list's current clip rectangle, which must be
 * set before painting. rotate_vertices works afterwards, on vertices already written.
 */
#include "editor/ui/painter.hpp"

#include <algorithm>
#include <array>
#include <cmath>
#include <numbers>
#include <optional>
#include <string>
#include <tuple>
#include <unordered_set>
#include <vector>

#include <imgui_internal.h>

#include "core/utf8.hpp"
#include "editor/render/draw_annotation.hpp"
#include "editor/render/stamps.hpp"
#include "editor/render/text/layout.hpp"
#include "theme/fonts_setup.hpp"

namespace kivo::editor {

using model::Kind;
using Tag = model::Kind::Tag;

namespace {

// Marks are drawn from these sizes scaled; larger text is drawn up from the largest.
constexpr std::array<float, 3> kBakedSizes = {16.0f, 32.0f, 64.0f};
// The annotation font with its Hebrew fallback: the renderer's own two fonts, without
// the icon fonts of the interface's "annot" family, which would swell the atlas at large sizes.
constexpr std::string_view kCanvasTextFamily = "canvas-annot";
// One point per 3.75 degrees. The polygon strays from the true curve by about 0.05 percent of the
// radius, or half a point at a radius of 1000.
constexpr int kEllipsePoints = 96;

// The two corners may come in any order: (10, 0) and (0, 4) give centre (5, 2) and radii 5 and 2.
// The first point is not repeated at the end, so a caller that strokes the outline must ask for a
// closed line.
std::vector<ImVec2> ellipse_points(P a, P b, const Mapping& m) {
    const P lo{std::min(a.x, b.x), std::min(a.y, b.y)}, hi{std::max(a.x, b.x), std::max(a.y, b.y)};
    const P c{(lo.x + hi.x) / 2, (lo.y + hi.y) / 2}, r{(hi.x - lo.x) / 2, (hi.y - lo.y) / 2};
    std::vector<ImVec2> out;
    out.reserve(kEllipsePoints);
    for (int i = 0; i < kEllipsePoints; ++i) {
        const float t = float(i) / float(kEllipsePoints) * 2.0f * std::numbers::pi_v<float>;
        out.push_back(m(P{c.x + r.x * std::cos(t), c.y + r.y * std::sin(t)}));
    }
    return out;
}

bool visible(ImU32 color) { return (color >> IM_COL32_A_SHIFT) != 0; }

// The longest polyline handed to the toolkit in one call.
constexpr std::size_t kPolylineChunk = 1024;
constexpr float kMinScreenStep = 0.5f;

// The segments of a long line already drawn, to half a point either way round:
// a line gone over again and again shows no more than going over it once.
class DrawnSegments {
public:
    // False when the segment a-b was drawn before.
    bool add(ImVec2 a, ImVec2 b) {
        Key k{cell(a.x), cell(a.y), cell(b.x), cell(b.y)};
        // The smaller end goes first, so both directions give one key. From (10, 5) to (3, 5) the
        // cells are 20, 10, 6, 10, stored as 6, 10, 20, 10, just as for the way back.
        if (std::tie(k[2], k[3]) < std::tie(k[0], k[1])) k = {k[2], k[3], k[0], k[1]};
        return seen_.insert(k).second;
    }

private:
    using Key = std::array<std::int32_t, 4>;
    struct Hash {
        std::size_t operator()(const Key& k) const {
            std::size_t h = 0;
            for (std::int32_t v : k) h = h * 1000003 ^ std::hash<std::int32_t>{}(v);
            return h;
        }
    };
    // Half-point cells: 10.2 becomes 20.4 and rounds to 20. The clamp keeps huge coordinates
    // within the integer's range, since converting a float beyond it is undefined.
    static std::int32_t cell(float v) { return std::int32_t(std::clamp(std::round(v * 2), -1e9f, 1e9f)); }
    std::unordered_set<Key, Hash> seen_;
};

// Whether a segment of this width can touch the list's clip rectangle.
bool on_screen(const Painter& p, ImVec2 a, ImVec2 b, float width) {
    const ImVec2 lo = p.list->GetClipRectMin(), hi = p.list->GetClipRectMax();
    // Half the stroke reaches out on each side, with one more point for the soft edge. The test
    // compares bounding boxes, so a diagonal may pass without touching the rectangle; that costs
    // some drawing but loses nothing visible.
    const float pad = width / 2 + 1;
    return std::max(a.x, b.x) >= lo.x - pad && std::min(a.x, b.x) <= hi.x + pad && std::max(a.y, b.y) >= lo.y - pad &&
           std::min(a.y, b.y) <= hi.y + pad;
}

// A segment exactly between the two points (the toolkit's own line is moved half a point).
void segment(ImDrawList* list, ImVec2 a, ImVec2 b, ImU32 color, float width) {
    // PathStroke empties the list's path when done, so each call starts fresh as long as no other
    // path is left half built.
    list->PathLineTo(a);
    list->PathLineTo(b);
    list->PathStroke(color, 0, width);
}

// A disc seen through the clip rectangle: nothing when it misses, the rectangle when it covers it.
void paint_disc(Painter& p, ImVec2 c, float r, ImU32 color) {
    // Written as !(r > 0) so that a NaN radius is turned away too.
    if (!visible(color) || !(r > 0) || !std::isfinite(c.x) || !std::isfinite(c.y)) return;
    const ImVec2 lo = p.list->GetClipRectMin(), hi = p.list->GetClipRectMax();
    // The distance from the centre to the nearest point of the clip rectangle, zero when the
    // centre lies inside it. At or beyond the radius, the disc misses the view.
    const double nx = std::clamp(c.x, lo.x, hi.x) - c.x, ny = std::clamp(c.y, lo.y, hi.y) - c.y;
    if (std::hypot(nx, ny) >= r) return;
    // The distance to the farthest corner. When even that lies within the radius the whole view is
    // covered, and a plain rectangle stands in for a disc that may be far larger than the screen.
    const double fx = std::max(std::abs(c.x - lo.x), std::abs(c.x - hi.x));
    const double fy = std::max(std::abs(c.y - lo.y), std::abs(c.y - hi.y));
    if (std::hypot(fx, fy) <= r) p.list->AddRectFilled(lo, hi, color);
    else p.list->AddCircleFilled(c, r, color, 48);
}

// One character at `pos` (its top-left) at `size` points.
void paint_char(Painter& p, ImVec2 pos, char32_t ch, float size, ImU32 color) {
    std::string utf8;
    append_utf8(utf8, ch);
    // annot_font picks the baked size to sample from; the size given to AddText decides how large
    // the character is drawn.
    p.list->AddText(annot_font(*p.fonts, size), size, pos, color, utf8.data(), utf8.data() + utf8.size());
}

// Centred as the compositor centres a label: its measured box on `centre`, laid out at the em size.
void paint_centred_text(Painter& p, ImVec2 centre, std::string_view text, float size, ImU32 color) {
    const auto [w, h] = render::measure_text(text, size);
    // The zoom is 1 because the size passed in is already in screen points.
    paint_text_box(p, {centre.x - w / 2, centre.y - h / 2}, text, size, 1.0f, color, 0, std::nullopt);
}

void paint_arrow(Painter& p, const Kind::Arrow& k, const Mapping& m, float width, float stroke, ImU32 c) {
    // The floor avoids a division by zero when both ends coincide; the direction is then zero and
    // the head shrinks to almost nothing.
    const float d = std::max(std::hypot(k.b.x - k.a.x, k.b.y - k.a.y), 0.001f);
    const P u{(k.b.x - k.a.x) / d, (k.b.y - k.a.y) / d};
    // The head grows with the line but takes at most 60 percent of the arrow: width 3 asks for 20,
    // and an arrow 25 long gets 15.
    const float h = std::min(4.0f * width + 8.0f, 0.6f * d);
    const P q{k.b.x - h * u.x, k.b.y - h * u.y};
    const P n{-u.y, u.x};
    // The shaft ends inside the head, not at the tip, where its square end would show on both
    // sides. With a head of 20 it stops 16 before the tip, 4 past the head's base.
    segment(p.list, m(k.a), m(P{k.b.x - 0.8f * h * u.x, k.b.y - 0.8f * h * u.y}), c, stroke);
    p.list->AddTriangleFilled(m(k.b), m(P{q.x + 0.55f * h * n.x, q.y + 0.55f * h * n.y}),
                              m(P{q.x - 0.55f * h * n.x, q.y - 0.55f * h * n.y}), c);
}

void paint_text_mark(Painter& p, const model::Annotation& a, const Kind::Text& k, const Mapping& m, bool editing) {
    ImU32 ink = to_im(a.color);
    if (k.background) {
        const float pad = 0.35f * k.size;
        const auto [w, h] = render::measure_text(k.text, k.size);
        const ImVec2 min = m(P{k.pos.x - pad, k.pos.y - pad});
        // Empty text still gets a box half the text size wide plus padding: at size 20 the padding
        // is 7 and the box 24 wide, before zoom.
        const ImVec2 size{m.zoom * (std::max(w, k.size / 2) + 2 * pad), m.zoom * (h + 2 * pad)};
        const float rounding = std::floor(std::clamp(m.zoom * pad, 0.0f, 255.0f));
        if (visible(to_im(a.color))) p.list->AddRectFilled(min, {min.x + size.x, min.y + size.y}, to_im(a.color), rounding);
        // With a background the mark's colour fills the box, so the letters need an ink that
        // stands out from it.
        ink = contrast_ink(a.color);
    }
    // While the mark is being edited only its box is painted here; the letters are left to whoever
    // draws the edit.
    if (!editing) paint_text_box(p, m(k.pos), k.text, k.size, m.zoom, ink, 0, std::nullopt);
}

}  // namespace

// Takes the smallest baked size that is not below the one asked for, so glyphs are scaled down
// where possible: 20 uses 32, while 100 has to scale up from 64.
ImFont* annot_font(shell::Fonts& fonts, float size) {
    float baked = kBakedSizes.back();
    for (float s : kBakedSizes) {
        if (s >= size) {
            baked = s;
            break;
        }
    }
    // The family is built on first use and found by name afterwards. If filtering leaves no font,
    // the unfiltered family serves and nothing is registered, so the next call tries again.
    if (fonts.family(kCanvasTextFamily).empty()) {
        std::vector<std::string> chain = fonts.family(theme::kAnnot);
        std::erase_if(chain, [](const std::string& name) { return name == "icons" || name.starts_with("keys-"); });
        if (chain.empty()) return fonts.font(theme::kAnnot, baked);
        fonts.set_family(std::string(kCanvasTextFamily), std::move(chain));
    }
    return fonts.font(kCanvasTextFamily, baked);
}

ImU32 to_im(model::Rgba c) { return IM_COL32(c[0], c[1], c[2], c[3]); }

ImU32 contrast_ink(model::Rgba c) { return to_im(render::contrasting_ink(c)); }

// Takes the width in picture units and returns screen points, at least 1, so that a thin line
// stays visible when zoomed out: width 4 at zoom 0.1 gives 1, not 0.4.
float screen_stroke(float zoom, float width) { return std::max(zoom * width, 1.0f); }

// Expects the width in screen points but the points in picture units. The line is gathered in run
// and sent off whenever it leaves the view, meets a repeat or fills a chunk; last is the point the
// next segment starts from, whether or not that segment gets drawn.
void paint_polyline(Painter& p, std::span<const P> points, const Mapping& m, float width, ImU32 color) {
    if (points.empty() || !visible(color)) return;
    if (points.size() == 1) {
        if (on_screen(p, m(points[0]), m(points[0]), width)) p.list->AddCircleFilled(m(points[0]), width / 2, color);
        return;
    }
    if (width <= 0.0f) return;
    std::vector<ImVec2> run;
    run.reserve(kPolylineChunk);
    const auto flush = [&] {
        if (run.size() >= 2) p.list->AddPolyline(run.data(), int(run.size()), color, 0, width);
        run.clear();
    };
    // Only a line longer than one piece is looked over for repeats: a short one draws as it is.
    std::optional<DrawnSegments> drawn;
    if (points.size() > kPolylineChunk) drawn.emplace();
    bool after_repeat = false;
    ImVec2 last = m(points[0]);
    for (std::size_t i = 1; i < points.size(); ++i) {
        const ImVec2 q = m(points[i]);
        const bool is_end = i + 1 == points.size();
        // Steps under half a point show nothing at this zoom; the line's end is always kept.
        if (!is_end && std::hypot(q.x - last.x, q.y - last.y) < kMinScreenStep) continue;
        if (!on_screen(p, last, q, width)) {
            flush();
            // The position moves on although nothing is drawn, so a line that returns to the view
            // starts from the right place.
            last = q;
            continue;
        }
        if (drawn && !drawn->add(last, q)) {
            flush();
            after_repeat = true;
            last = q;
            continue;
        }
        // A dot where the line goes on from a repeat covers the join it had there.
        if (after_repeat) p.list->AddCircleFilled(last, width / 2, color);
        after_repeat = false;
        // An empty run begins with the previous point, which is what makes neighbouring pieces
        // share an end.
        if (run.empty()) run.push_back(last);
        run.push_back(q);
        last = q;
        // The toolkit lays out a whole polyline's normals on its stack: a long one is drawn in
        // pieces sharing their end points, a dot of the line's width covering each seam.
        if (run.size() == kPolylineChunk) {
            flush();
            p.list->AddCircleFilled(q, width / 2, color);
        }
    }
    flush();
}

// Triangles spread from the first point: 5 points give (0,1,2), (0,2,3) and (0,3,4). None joins
// the last point back to point 1, so a full ring around a hub closes only if its first rim point
// is repeated at the end.
void paint_fan(Painter& p, std::span<const ImVec2> points, ImU32 color) {
    const int n = int(points.size());
    if (n >= 3) {
        const ImVec2 uv = p.list->_Data->TexUvWhitePixel;
        // The reservation must match the writes below exactly. The base index is read after it,
        // because reserving may start a new vertex offset and reset the counter, and before the
        // vertices, because each write advances it.
        p.list->PrimReserve((n - 2) * 3, n);
        const auto base = ImDrawIdx(p.list->_VtxCurrentIdx);
        for (const ImVec2& q : points) p.list->PrimWriteVtx(q, uv, color);
        for (int j = 1; j + 1 < n; ++j) {
            p.list->PrimWriteIdx(base);
            p.list->PrimWriteIdx(ImDrawIdx(base + j));
            p.list->PrimWriteIdx(ImDrawIdx(base + j + 1));
        }
    }
    // The outline leaves out the first point, treating it as the hub, and softens the rim, since
    // the raw triangles have hard edges.
    if (n >= 2 && color != 0)
        p.list->AddPolyline(points.data() + 1, n - 1, color, ImDrawFlags_Closed, 1.0f);
}

void paint_stamp(Painter& p, ImVec2 centre, float size, model::StampShape shape, model::Rgba color) {
    const ImU32 stamp = to_im(color);
    // The disc goes first and the pieces follow in the order given, each over the one before.
    paint_disc(p, centre, size / 2, stamp);
    const ImU32 ink = contrast_ink(color);
    // stamp_pieces was given a centre and size on screen, so its points need only a change of
    // type, no mapping.
    const auto screen = [](const std::vector<P>& pts) {
        std::vector<ImVec2> out;
        out.reserve(pts.size());
        for (P q : pts) out.push_back({q.x, q.y});
        return out;
    };
    for (const render::StampPiece& piece : render::stamp_pieces(shape, centre.x, centre.y, size)) {
        if (const auto* s = std::get_if<render::StampPiece::Strokes>(&piece.v)) {
            for (const auto& line : s->lines) {
                const auto pts = screen(line);
                // A dot at each point rounds the ends and joints of the stroke laid over them.
                for (const ImVec2& q : pts) p.list->AddCircleFilled(q, s->width / 2, ink);
                if (s->width > 0.0f) p.list->AddPolyline(pts.data(), int(pts.size()), ink, 0, s->width);
            }
        } else if (const auto* f = std::get_if<render::StampPiece::FillInk>(&piece.v)) {
            paint_fan(p, screen(f->points), ink);
        } else if (const auto* f2 = std::get_if<render::StampPiece::FillStamp>(&piece.v)) {
            // Painted in the disc's own colour, so it reads as a gap in any ink laid down before
            // it.
            paint_fan(p, screen(f2->points), stamp);
        } else if (const auto* l = std::get_if<render::StampPiece::Label>(&piece.v)) {
            paint_centred_text(p, centre, l->text, l->size, ink);
        }
    }
}

// The corner is in screen points, while size is unzoomed and scaled here. Caret and selection
// count characters, not bytes, through the whole text, with one position for each line break. For
// each line the order is selection, glyphs, caret, so that the letters stay readable on the
// highlight.
void paint_text_box(Painter& p, ImVec2 top_left, std::string_view text, float size, float zoom, ImU32 color,
                    ImU32 selection_color, std::optional<TextEditState> edit) {
    const float lh = render::line_height(size) * zoom;
    std::size_t line_start = 0;
    float top = top_left.y;
    for (std::string_view line : render::split_lines(text)) {
        const std::size_t n = decode_utf8(line).size();
        struct Edge {
            float x0, x1;
            bool rtl;
        };
        // Characters that get no glyph keep a zero-width edge at the left of the line, so the
        // selection and caret code can index each character without a test.
        std::vector<Edge> edges(n, Edge{top_left.x, top_left.x, false});
        const render::LineLayout layout = render::layout_line(line, size);
        for (const render::PlacedGlyph& g : layout.glyphs) {
            if (g.char_index >= n) continue;
            const float x0 = top_left.x + zoom * g.x;
            edges[g.char_index] = {x0, x0 + zoom * g.advance, g.rtl};
        }
        if (edit) {
            for (std::size_t i = 0; i < n; ++i) {
                const std::size_t index = line_start + i;
                // The selection is half open: the character at selection_end is not included.
                if (index < edit->selection_start || index >= edit->selection_end) continue;
                p.list->AddRectFilled({edges[i].x0, top}, {edges[i].x1, top + lh}, selection_color);
            }
        }
        // Only what the view shows is handed to the toolkit: a long text costs its visible part.
        const ImVec2 lo = p.list->GetClipRectMin(), hi = p.list->GetClipRectMax();
        const bool line_shown = top <= hi.y && top + lh >= lo.y;
        for (const render::PlacedGlyph& g : layout.glyphs) {
            const float x = top_left.x + zoom * g.x;
            // A glyph may reach past its advance, so it is given its own size as extra room before
            // it counts as left of the view.
            if (!line_shown || is_white_space(g.ch) || x > hi.x || x + zoom * (g.advance + g.scale) < lo.x) continue;
            paint_char(p, {x, top}, g.ch, g.scale * zoom, color);
        }
        // The end of a line belongs to that line. With lines "ab" and "cd" the second starts at 3,
        // so caret 2 stands after b and caret 3 before c, and no position is drawn twice.
        if (edit && edit->caret >= line_start && edit->caret <= line_start + n) {
            const std::size_t at = edit->caret - line_start;
            float cx = top_left.x;
            if (at == 0) {
                // Before the first character the caret stands on its leading edge, which is the
                // right one in right-to-left text; an empty line keeps the left margin.
                if (n > 0) cx = edges[0].rtl ? edges[0].x1 : edges[0].x0;
            } else {
                // Elsewhere it stands on the trailing edge of the character before it, so where
                // direction changes within a line it follows the text already passed.
                const Edge& before = edges[at - 1];
                cx = before.rtl ? before.x0 : before.x1;
            }
            segment(p.list, {cx, top}, {cx, top + lh}, color, 1.5f);
        }
        line_start += n + 1;
        top += lh;
    }
}

// The cases decide visibility for themselves, since a colour without alpha does not hide each
// kind: highlights set their own alpha and images ignore the colour. Layers are looked up, never
// loaded, here.
void paint_annotation(Painter& p, const model::Annotation& a, const Mapping& m, bool editing,
                      const LayerTextures& layers) {
    const ImU32 c = to_im(a.color);
    const float stroke = screen_stroke(m.zoom, a.width);
    const Kind& k = a.kind;
    switch (k.tag()) {
        case Tag::Arrow:
            if (visible(c)) paint_arrow(p, *k.get<Kind::Arrow>(), m, a.width, stroke, c);
            break;
        case Tag::Line:
            if (visible(c)) segment(p.list, m(k.get<Kind::Line>()->a), m(k.get<Kind::Line>()->b), c, stroke);
            break;
        case Tag::Rect: {
            if (!visible(c)) break;
            const auto* r = k.get<Kind::Rect>();
            const ImVec2 s0 = m(r->a), s1 = m(r->b);
            // Sorted after mapping because a rectangle may be drawn from any corner, and the
            // filled form needs its minimum first.
            const ImVec2 lo{std::min(s0.x, s1.x), std::min(s0.y, s1.y)}, hi{std::max(s0.x, s1.x), std::max(s0.y, s1.y)};
            if (a.filled) {
                p.list->AddRectFilled(lo, hi, c);
            } else {
                const ImVec2 corners[4] = {lo, {hi.x, lo.y}, hi, {lo.x, hi.y}};
                p.list->AddPolyline(corners, 4, c, ImDrawFlags_Closed, stroke);
            }
            break;
        }
        case Tag::Ellipse:
        case Tag::Magnify: {
            if (!visible(c)) break;
            const bool ellipse = k.tag() == Tag::Ellipse;
            const P a0 = ellipse ? k.get<Kind::Ellipse>()->a : k.get<Kind::Magnify>()->a;
            const P b0 = ellipse ? k.get<Kind::Ellipse>()->b : k.get<Kind::Magnify>()->b;
            const auto pts = ellipse_points(a0, b0, m);
            // Magnify shares the ellipse's outline but is never filled, whatever the mark's filled
            // flag says.
            if (ellipse && a.filled) {
                p.list->AddConvexPolyFilled(pts.data(), int(pts.size()), c);
            } else {
                p.list->AddPolyline(pts.data(), int(pts.size()), c, ImDrawFlags_Closed, stroke);
            }
            break;
        }
        case Tag::Pen: {
            const auto& pts = k.get<Kind::Pen>()->pts;
            paint_polyline(p, pts, m, stroke, c);
            // Rounds both ends of the stroke. A single point is left out, as paint_polyline has
            // already made it a dot.
            if (pts.size() >= 2 && visible(c)) {
                p.list->AddCircleFilled(m(pts.front()), stroke / 2, c);
                p.list->AddCircleFilled(m(pts.back()), stroke / 2, c);
            }
            break;
        }
        case Tag::Highlight:
            // Four times the pen's width at a fixed alpha of 110 out of 255, so the picture shows
            // through; the alpha of the mark's own colour is ignored.
            paint_polyline(p, k.get<Kind::Highlight>()->pts, m, 4.0f * stroke,
                           IM_COL32(a.color[0], a.color[1], a.color[2], 110));
            break;
        case Tag::Text: paint_text_mark(p, a, *k.get<Kind::Text>(), m, editing); break;
        case Tag::Step: {
            const auto* s = k.get<Kind::Step>();
            paint_disc(p, m(s->pos), m.zoom * s->radius, c);
            // The number is sized from the disc: radius 20 at zoom 2 gives a disc of radius 40 and
            // a label of 46 points. A size that is not finite skips the label.
            const float label = m.zoom * s->radius * 1.15f;
            if (std::isfinite(label))
                paint_centred_text(p, m(s->pos), std::to_string(s->n), label, contrast_ink(a.color));
            break;
        }
        case Tag::Stamp: {
            const auto* s = k.get<Kind::Stamp>();
            paint_stamp(p, m(s->pos), m.zoom * s->size, s->stamp, a.color);
            break;
        }
        case Tag::Image: {
            const auto* im = k.get<Kind::Image>();
            const auto found = layers.find(im->img.get());
            // Textures are keyed by the address of the mark's image. Until an entry is whole and
            // its texture valid, nothing is drawn in its place.
            if (found == layers.end() || !found->second.whole() || !found->second.texture.valid()) break;
            p.list->AddImage(found->second.texture.id(), m(im->pos), m(P{im->pos.x + im->w, im->pos.y + im->h}));
            break;
        }
        case Tag::Blur:
        case Tag::Spotlight:
        case Tag::Fill: break;  // part of the picture's texture
    }
}

void rotate_vertices(ImDrawList* list, int first_vertex, ImVec2 centre, float angle) {
    // Turns what was painted since first_vertex, so the caller notes the buffer's size before
    // painting and calls this after, before anything else is added to the list. With y downward a
    // positive angle is clockwise: at a quarter turn a point 10 to the right of the centre lands
    // 10 below it.
    const float c = std::cos(angle), s = std::sin(angle);
    for (int i = first_vertex; i < list->VtxBuffer.Size; ++i) {
        ImVec2& q = list->VtxBuffer[i].pos;
        const float dx = q.x - centre.x, dy = q.y - centre.y;
        q = {centre.x + c * dx - s * dy, centre.y + s * dx + c * dy};
    }
}

}  // namespace kivo::editor
