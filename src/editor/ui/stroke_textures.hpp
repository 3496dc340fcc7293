#pragma once
// The textures of the long strokes on the canvas (editor/long_stroke.hpp).
// Each is drawn by the stroke drawing threads (editor/stroke_drawings.hpp)
// for the zoom the stroke is seen at; until that lands the stroke shows the
// picture it had before (moved along when the whole stroke moved), or nothing
// yet, and the canvas goes on painting. A stroke whose whole box would not fit
// one picture at that zoom is drawn only where it shows: on the picture, or
// when even that is too large, in the view and a margin round it, drawn again
// once the view leaves that. Together their pictures hold no more than a
// budget of pixels: when the strokes on screen would need more, each is drawn
// smaller alike and shown stretched, so every one of them shows.

#include <cstdint>
#include <memory>
#include <optional>
#include <vector>

#include "editor/editor.hpp"
#include "editor/long_stroke.hpp"
#include "editor/stroke_drawings.hpp"
#include "editor/ui/painter.hpp"
#include "shell/textures.hpp"

namespace kivo::editor {

// The pixels all long strokes' pictures may hold together: four 4K screens.
inline constexpr std::uint64_t kLongStrokeBudgetPixels = 4 * kLongStrokePixels;
// Drawings that ended are sent to the graphics card up to about this many
// bytes a frame (at least one): many strokes of a picture just opened end
// together, and sending them all in one frame would hold it up for a
// software renderer's second; the others land in the next frames.
inline constexpr std::uint64_t kStrokeLandingBytesPerFrame = 1u << 20;
// The boxes of new or changed strokes are measured up to about this many
// points a frame; their drawings start once every box is known, so that the
// budget of pixels is shared out once.
inline constexpr std::uint64_t kStrokeExtentPointsPerFrame = 1'000'000;
// A stroke drawn for the view is drawn this share of the view's width and
// height beyond each of its sides, so that a short pan needs no new drawing.
inline constexpr float kStrokeViewMargin = 0.25f;

// What the canvas shows, in picture pixels: the picture's rectangle and the
// part of it in view (empty when none is), at `zoom` screen points per pixel.
struct StrokeView {
    float zoom = 1;
    model::Box picture;
    model::Box shown;
};

struct StrokeTexture {
    Annotation mark;               // what the latest drawing asked for shows, its rotation left out
    const P* points = nullptr;     // where this frame's mark keeps its points
    float rotation = 0;            // this frame's mark's turn
    bool seen = false;             // the mark is on the canvas this frame
    shell::TextureHandle texture;  // the last drawing that landed, if any
    model::Box box;                // where that drawing lies on the picture
    float zoom = 0;                // the zoom it was drawn for (none yet: 0)
    std::uint64_t max_pixels = 0;  // the pixels it was allowed
    // The part of the stroke it was asked for (the mark's unturned frame); none: all of it.
    std::optional<model::Box> area;
    std::uint64_t version = 0;     // counts changes of `mark`
    std::uint64_t drawn_version = 0;  // the version the texture shows
    std::optional<model::Box> extent;  // the box of the mark's points, once measured
    // The drawing under way, for the version, zoom and pixels it started with;
    // letting it go gives it up.
    std::unique_ptr<StrokeDrawing> job;
    std::uint64_t job_version = 0;
    float job_zoom = 0;
    std::uint64_t job_pixels = 0;
    std::optional<model::Box> job_area;
};

struct StrokeTextures {
    std::vector<std::unique_ptr<StrokeTexture>> strokes;
    int drawings = 0;  // drawings started so far
    std::uint64_t budget_pixels = kLongStrokeBudgetPixels;
    std::uint64_t landing_bytes = kStrokeLandingBytesPerFrame;
    std::uint64_t extent_points = kStrokeExtentPointsPerFrame;
};

// Matches every long stroke of `e` with its texture, starts the drawings that
// are missing or stale for the view and takes in those that ended. True when
// a texture changed (what shows it must be drawn again).
bool refresh_strokes(shell::Textures& textures, StrokeTextures& t, const Editor& e, const StrokeView& view);
// Whether a drawing is under way or a stroke's box is still to be measured
// (the canvas keeps asking for frames until it lands).
bool strokes_busy(const StrokeTextures& t);
// The picture rectangle a long stroke's texture covers; none while it has none.
std::optional<model::Box> long_stroke_box(const Annotation& a, const StrokeTextures& t);
// Paints a long stroke from its texture; nothing while it has none.
void paint_long_stroke(Painter& p, const Annotation& a, const Mapping& m, const StrokeTextures& t);

}  // namespace kivo::editor
