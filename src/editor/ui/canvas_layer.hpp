#pragma once
// The canvas's still parts: the picture with the marks below the one that
// changes, and the marks above it, each drawn once into a texture the size of
// the visible canvas and shown from it each frame. Only the changing mark (the
// selected one, or the one typed into) is drawn live, between the two, so a
// drag costs the renderer two view-sized textures and that mark, not every
// mark again.
//
// A drawing that would fill more pixels than a frame may (scores of long
// strokes each stretched over the whole view, landing one after another) is
// made over several frames into a second texture and shown once whole; until
// then the layer shows what it showed. Only a drawing that brings further
// what is shown goes that way: the textures of the picture's tiles and of
// long strokes advanced, with the same marks in the same view. Any other
// change is drawn at once, since the texture shown would show it wrong.

#include <array>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <vector>

#include <imgui.h>

#include "editor/editor.hpp"
#include "editor/ui/painter.hpp"
#include "shell/gui.hpp"
#include "shell/textures.hpp"

namespace kivo::editor {

// The pixels a still layer may draw in one frame: a quarter of a 4K screen.
// A software renderer on a busy machine fills under a hundred million
// textured pixels a second, and a frame should take some tens of milliseconds.
inline constexpr std::uint64_t kStillPixelsPerFrame = std::uint64_t(3840) * 2160 / 4;

// What a drawing of the still part shows besides its marks.
struct StillKey {
    std::array<float, 4> rect{};  // screen points, whole
    std::array<float, 4> view{};  // origin x, y; zoom; framebuffer scale
    std::uint64_t tiles_version = 0;
    ImTextureID font_texture{};
    int font_count = 0;
    bool transparent = false;
    std::size_t first_mark = 0;
    bool operator==(const StillKey&) const = default;
};

struct MarkLayer {
    shell::TextureHandle texture;
    std::unique_ptr<ImDrawList> list;
    StillKey key;
    std::vector<Annotation> marks;  // the marks drawn into it, in order
    bool current = false;
    int redraws = 0;  // whole drawings shown so far
    // A drawing made over several frames: its steps (the picture, then each
    // mark) up to `next_step` are in `next`, which is shown once whole.
    shell::TextureHandle next;
    StillKey next_key;
    std::size_t next_step = 0;
    bool building = false;
};

// The first mark drawn live: the selected or edited one; the list's end when neither.
std::size_t first_live_mark(const Editor& e);
// Marks [from, to) in order, clipped to the picture (a mark being dragged is not).
void paint_marks(Painter& painter, const Editor& e, const Mapping& map, ImVec2 pic_min, ImVec2 pic_max,
                 std::size_t from, std::size_t to);
void paint_checkerboard(ImDrawList* list, ImVec2 pic_min, ImVec2 pic_max);
// The picture (over a checkerboard where it is see-through) and the marks
// before first_live_mark(), into `list`: from the lower layer's texture, drawn
// again first when anything it shows has changed.
void paint_still_part(shell::Gui& gui, Editor& e, ImDrawList* list, const Mapping& map, ImVec2 pic_min, ImVec2 pic_max);
// The marks after the live one, from the upper layer's texture likewise.
void paint_marks_above(shell::Gui& gui, Editor& e, ImDrawList* list, const Mapping& map, ImVec2 pic_min,
                       ImVec2 pic_max);

}  // namespace kivo::editor
