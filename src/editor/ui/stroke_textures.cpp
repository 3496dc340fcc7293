#include "editor/ui/stroke_textures.hpp"

#include <algorithm>
#include <bit>
#include <cmath>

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

// The pixels a stroke covers on screen, as many as its picture may take.
double screen_pixels(const StrokeTexture& s, float zoom) {
    const model::Box& box = *s.extent;
    const double w = double(box.max_x) - box.min_x, h = double(box.max_y) - box.min_y;
    const double area = w * h * double(zoom) * zoom;
    return std::isfinite(area) ? std::clamp(area, 1.0, double(kLongStrokePixels)) : double(kLongStrokePixels);
}

// What each stroke's picture may hold: all it needs while together they fit
// the budget, else what it needs shrunk alike, down to a power of two so that
// a small change of the others does not draw it again.
std::vector<std::uint64_t> shares(const StrokeTextures& t, float zoom) {
    double needed = 0;
    for (const auto& s : t.strokes) needed += screen_pixels(*s, zoom);
    const double factor = needed > 0 ? double(t.budget_pixels) / needed : 1;
    std::vector<std::uint64_t> out;
    for (const auto& s : t.strokes) {
        if (factor >= 1) {
            out.push_back(kLongStrokePixels);
            continue;
        }
        const auto share = std::uint64_t(screen_pixels(*s, zoom) * factor);
        out.push_back(std::max(kLeastStrokePixels, std::bit_floor(share)));
    }
    return out;
}

void start_drawing(StrokeTexture& s, float zoom, std::uint64_t pixels) {
    s.job_version = s.version;
    s.job_zoom = zoom;
    s.job_pixels = pixels;
    s.job = std::make_unique<StrokeDrawing>(s.mark, zoom, pixels);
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
        if (std::isfinite(dx) && std::isfinite(dy)) s->box = {s->box.min_x + dx, s->box.min_y + dy,
                                                              s->box.max_x + dx, s->box.max_y + dy};
        set_mark(*s, a);
        ++s->version;
        return s.get();
    }
    return nullptr;
}

}  // namespace

bool refresh_strokes(shell::Textures& textures, StrokeTextures& t, const Editor& e, float zoom) {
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
    }
    // A stroke gone gives up its drawing.
    std::erase_if(t.strokes, [](const auto& s) { return !s->seen; });
    const bool measured = measure_extents(t);
    const std::vector<std::uint64_t> pixels = measured ? shares(t, zoom) : std::vector<std::uint64_t>{};
    std::uint64_t landing = std::max<std::uint64_t>(t.landing_bytes, 1);
    for (std::size_t i = 0; i < t.strokes.size(); ++i) {
        StrokeTexture& s = *t.strokes[i];
        changed |= take_drawing(textures, s, landing);
        if (measured && !s.job && (s.zoom != zoom || s.drawn_version != s.version || s.max_pixels != pixels[i])) {
            start_drawing(s, zoom, pixels[i]);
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
