#include "editor/ui/stroke_textures.hpp"

#include <algorithm>
#include <bit>
#include <cmath>
#include <limits>

#include "editor/model/geometry.hpp"

namespace kivo::editor {

namespace {

const std::vector<P>& points_of(const Annotation& a) {
    if (const auto* pen = a.kind.get<model::Kind::Pen>()) return pen->pts;
    return a.kind.get<model::Kind::Highlight>()->pts;
}

// The same stroke but for its rotation, which is applied when it is shown.
bool same_stroke(const Annotation& a, const Annotation& b) {
    return a.color == b.color && a.width == b.width && a.kind == b.kind;
}

// The smallest picture a stroke is drawn into, however many share the budget.
constexpr std::uint64_t kLeastStrokePixels = 64 * 64;

void set_mark(StrokeTexture& s, const Annotation& a) {
    s.mark = a;
    s.mark.rotation = 0;
    s.extent.reset();
}

// Measures the boxes not yet known within the frame's points; true when every one is.
bool measure_extents(StrokeTextures& t) {
    std::uint64_t budget = std::max<std::uint64_t>(t.extent_points, 1);
    for (auto& s : t.strokes) {
        if (s->extent) continue;
        if (budget == 0) return false;
        s->extent = model::bounds(s->mark);
        budget -= std::min<std::uint64_t>(budget, points_of(s->mark).size());
    }
    return true;
}

bool is_empty(const model::Box& b) { return !(b.max_x > b.min_x) || !(b.max_y > b.min_y); }

model::Box meet(const model::Box& a, const model::Box& b) {
    return {std::max(a.min_x, b.min_x), std::max(a.min_y, b.min_y), std::min(a.max_x, b.max_x),
            std::min(a.max_y, b.max_y)};
}

double area_of(const model::Box& b) {
    return is_empty(b) ? 0 : (double(b.max_x) - b.min_x) * (double(b.max_y) - b.min_y);
}

bool holds(const model::Box& outer, const model::Box& inner) {
    return is_empty(inner) || (inner.min_x >= outer.min_x && inner.min_y >= outer.min_y && inner.max_x <= outer.max_x &&
                               inner.max_y <= outer.max_y);
}

// The upright box, in the frame of a mark turned by `angle` about `about`,
// around the picture rectangle `b`.
model::Box unturned(const model::Box& b, P about, float angle) {
    if (angle == 0 || is_empty(b)) return b;
    model::Box out{std::numeric_limits<float>::max(), std::numeric_limits<float>::max(),
                   std::numeric_limits<float>::lowest(), std::numeric_limits<float>::lowest()};
    for (P corner : {P{b.min_x, b.min_y}, P{b.max_x, b.min_y}, P{b.max_x, b.max_y}, P{b.min_x, b.max_y}}) {
        const P p = model::rotate_about(corner, about, -angle);
        out = {std::min(out.min_x, p.x), std::min(out.min_y, p.y), std::max(out.max_x, p.x), std::max(out.max_y, p.y)};
    }
    return out;
}

bool fits_one_picture(const model::Box& b, float zoom) { return area_of(b) * zoom * zoom <= double(kLongStrokePixels); }

// The part of a stroke to draw: all of it while that fits one picture at the
// zoom; else its part on the picture or, when even that does not fit, its
// part in view and a margin round it. A drawing at the zoom that holds all of
// the stroke in view is kept.
std::optional<model::Box> wanted_area(const StrokeTexture& s, const StrokeView& v) {
    const model::Box& box = *s.extent;
    if (fits_one_picture(box, v.zoom)) return std::nullopt;
    const P about{(box.min_x + box.max_x) / 2, (box.min_y + box.max_y) / 2};
    if (s.area && s.zoom == v.zoom && holds(*s.area, meet(box, unturned(v.shown, about, s.rotation)))) return s.area;
    const model::Box picture = unturned(v.picture, about, s.rotation);
    if (fits_one_picture(meet(box, picture), v.zoom)) return picture;
    const float mx = (v.shown.max_x - v.shown.min_x) * kStrokeViewMargin;
    const float my = (v.shown.max_y - v.shown.min_y) * kStrokeViewMargin;
    const model::Box around{v.shown.min_x - mx, v.shown.min_y - my, v.shown.max_x + mx, v.shown.max_y + my};
    return unturned(is_empty(v.shown) ? v.shown : meet(around, v.picture), about, s.rotation);
}

// The pixels a stroke's part covers on screen, as many as its picture may take.
double screen_pixels(const StrokeTexture& s, const std::optional<model::Box>& area, float zoom) {
    const double pixels = area_of(area ? meet(*s.extent, *area) : *s.extent) * zoom * zoom;
    return std::isfinite(pixels) ? std::clamp(pixels, 1.0, double(kLongStrokePixels)) : double(kLongStrokePixels);
}

// What each stroke's picture may hold: all it needs while together they fit
// the budget, else what it needs shrunk alike and taken down to a power of
// two, so that a small change of the others seldom draws them all again and
// the pictures together stay well inside the budget.
std::vector<std::uint64_t> shares(const StrokeTextures& t, const std::vector<double>& needs) {
    double needed = 0;
    for (double n : needs) needed += n;
    const double factor = needed > 0 ? double(t.budget_pixels) / needed : 1;
    std::vector<std::uint64_t> out;
    for (double n : needs)
        out.push_back(factor >= 1 ? kLongStrokePixels
                                  : std::max(kLeastStrokePixels, std::bit_floor(std::uint64_t(n * factor))));
    return out;
}

void start_drawing(StrokeTexture& s, float zoom, std::uint64_t pixels, const std::optional<model::Box>& area) {
    s.job_version = s.version;
    s.job_zoom = zoom;
    s.job_pixels = pixels;
    s.job_area = area;
    s.job = std::make_unique<StrokeDrawing>(s.mark, zoom, pixels, area);
}

// Takes a drawing that ended while the frame's `budget` of bytes lasts; true
// when it is what the stroke shows now.
bool take_drawing(shell::Textures& textures, StrokeTexture& s, std::uint64_t& budget) {
    if (!s.job || !s.job->finished() || budget == 0) return false;
    StrokePicture picture = s.job->take();
    budget -= std::min(budget, std::uint64_t(picture.pixels.pixels.size()));
    s.job.reset();
    if (s.job_version != s.version) return false;
    if (picture.pixels.empty()) {
        s.texture = {};
    } else if (s.texture.valid()) {
        s.texture.set(picture.pixels);
    } else {
        s.texture = textures.load("long-stroke", picture.pixels);
    }
    s.box = picture.box;
    s.zoom = s.job_zoom;
    s.max_pixels = s.job_pixels;
    s.area = s.job_area;
    s.drawn_version = s.version;
    return true;
}

// A stroke that changed takes over the texture of one that is gone with as
// many points: moved whole, it shows moved along until its own drawing lands.
StrokeTexture* take_over(StrokeTextures& t, const Annotation& a) {
    const std::vector<P>& pts = points_of(a);
    for (auto& s : t.strokes) {
        if (s->seen || points_of(s->mark).size() != pts.size()) continue;
        const P before = points_of(s->mark).front(), now = pts.front();
        const float dx = now.x - before.x, dy = now.y - before.y;
        const auto moved = [&](const model::Box& b) {
            return model::Box{b.min_x + dx, b.min_y + dy, b.max_x + dx, b.max_y + dy};
        };
        if (std::isfinite(dx) && std::isfinite(dy)) {
            s->box = moved(s->box);
            if (s->area) s->area = moved(*s->area);
        }
        set_mark(*s, a);
        ++s->version;
        return s.get();
    }
    return nullptr;
}

}  // namespace

bool refresh_strokes(shell::Textures& textures, StrokeTextures& t, const Editor& e, const StrokeView& view) {
    bool changed = false;
    for (auto& s : t.strokes) {
        s->seen = false;
        s->points = nullptr;
    }
    for (const Annotation& a : e.annotations) {
        if (!is_long_stroke(a)) continue;
        StrokeTexture* found = nullptr;
        for (auto& s : t.strokes)
            if (!s->seen && same_stroke(s->mark, a)) found = s.get();
        if (!found && (found = take_over(t, a))) changed = true;
        if (!found) {
            t.strokes.push_back(std::make_unique<StrokeTexture>());
            found = t.strokes.back().get();
            set_mark(*found, a);
        }
        found->seen = true;
        found->points = points_of(a).data();
        found->rotation = a.rotation;
    }
    // A stroke gone gives up its drawing.
    std::erase_if(t.strokes, [](const auto& s) { return !s->seen; });
    std::uint64_t landing = std::max<std::uint64_t>(t.landing_bytes, 1);
    for (auto& s : t.strokes) changed |= take_drawing(textures, *s, landing);
    // What to draw follows from the drawings landed: one that holds what is in view is kept.
    const bool measured = measure_extents(t);
    std::vector<std::optional<model::Box>> areas;
    std::vector<double> needs;
    if (measured) {
        for (const auto& s : t.strokes) {
            areas.push_back(wanted_area(*s, view));
            needs.push_back(screen_pixels(*s, areas.back(), view.zoom));
        }
    }
    const std::vector<std::uint64_t> pixels = shares(t, needs);
    for (std::size_t i = 0; i < t.strokes.size(); ++i) {
        StrokeTexture& s = *t.strokes[i];
        if (measured && !s.job &&
            (s.zoom != view.zoom || s.drawn_version != s.version || s.max_pixels != pixels[i] || s.area != areas[i])) {
            start_drawing(s, view.zoom, pixels[i], areas[i]);
            ++t.drawings;
        }
    }
    return changed;
}

bool strokes_busy(const StrokeTextures& t) {
    return std::ranges::any_of(t.strokes, [](const auto& s) { return s->job != nullptr || !s->extent; });
}

namespace {

const StrokeTexture* shown_texture(const Annotation& a, const StrokeTextures& t) {
    const P* points = points_of(a).data();
    for (const auto& s : t.strokes)
        if (s->points == points && s->texture.valid()) return s.get();
    return nullptr;
}

}  // namespace

std::optional<model::Box> long_stroke_box(const Annotation& a, const StrokeTextures& t) {
    const StrokeTexture* s = shown_texture(a, t);
    return s ? std::optional(s->box) : std::nullopt;
}

void paint_long_stroke(Painter& p, const Annotation& a, const Mapping& m, const StrokeTextures& t) {
    if (const StrokeTexture* s = shown_texture(a, t))
        p.list->AddImage(s->texture.id(), m(P{s->box.min_x, s->box.min_y}), m(P{s->box.max_x, s->box.max_y}));
}

}  // namespace kivo::editor
