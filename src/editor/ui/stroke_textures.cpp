#include "editor/ui/stroke_textures.hpp"

#include <algorithm>
#include <cmath>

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

void start_drawing(StrokeTexture& s, float zoom) {
    s.job_version = s.version;
    s.job_zoom = zoom;
    s.job = std::make_unique<JoinHandle<StrokePicture>>(
        spawn("long stroke", [mark = s.mark, zoom] { return draw_long_stroke(mark, zoom); }));
}

// Takes a drawing that ended; true when it is what the stroke shows now.
bool take_drawing(shell::Textures& textures, StrokeTexture& s) {
    if (!s.job || !s.job->finished()) return false;
    auto picture = s.job->join();
    s.job.reset();
    if (!picture || s.job_version != s.version) return false;
    if (picture->pixels.empty()) {
        s.texture = {};
    } else if (s.texture.valid()) {
        s.texture.set(picture->pixels);
    } else {
        s.texture = textures.load("long-stroke", picture->pixels);
    }
    s.box = picture->box;
    s.zoom = s.job_zoom;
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
        s->mark = a;
        s->mark.rotation = 0;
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
            found->mark = a;
            found->mark.rotation = 0;
        }
        found->seen = true;
        found->points = points_of(a).data();
    }
    // A stroke gone lets its drawing finish on its own.
    std::erase_if(t.strokes, [](const auto& s) {
        if (s->seen) return false;
        if (s->job) s->job->detach();
        return true;
    });
    for (auto& s : t.strokes) {
        changed |= take_drawing(textures, *s);
        if (!s->job && (s->zoom != zoom || s->drawn_version != s->version)) {
            start_drawing(*s, zoom);
            ++t.drawings;
        }
    }
    return changed;
}

bool strokes_busy(const StrokeTextures& t) {
    return std::ranges::any_of(t.strokes, [](const auto& s) { return s->job != nullptr; });
}

void paint_long_stroke(Painter& p, const Annotation& a, const Mapping& m, const StrokeTextures& t) {
    const P* points = points_of(a).data();
    for (const auto& s : t.strokes) {
        if (s->points != points || !s->texture.valid()) continue;
        p.list->AddImage(s->texture.id(), m(P{s->box.min_x, s->box.min_y}), m(P{s->box.max_x, s->box.max_y}));
        return;
    }
}

}  // namespace kivo::editor
