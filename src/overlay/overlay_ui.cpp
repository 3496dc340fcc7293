/*
 * Runs one overlay frame: it fetches the frozen picture's texture, turns ImGui's input into an
 * OverlayInput, lets overlay_step advance the state and paints the frame that comes back. Input
 * points are relative to the monitor's corner, drawing points to the viewport; the offset f,
 * worked out anew in each frame, links the two. Textures stay in the gui's store under a name per
 * monitor, so prepare_snapshot_texture can make one early and the first frame of a capture has
 * only to refill it. A frame that ends with an outcome returns before anything but the picture is
 * drawn.
 */
#include "overlay/overlay_ui.hpp"

#include <chrono>

#include "core/log.hpp"
#include "overlay/overlay_paint.hpp"
#include "shell/exact_pointer.hpp"
#include "shell/input.hpp"
#include "shell/textures.hpp"

namespace kivo::overlay {

namespace {

// Adds the frame's offset to a viewport point, which gives the point relative to the monitor's
// corner.
Vec2 plus(ImVec2 p, Vec2 f) { return {p.x + f.x, p.y + f.y}; }

constexpr shell::TextureOptions kSnapshotOptions{.linear = false};

// The monitor's kept texture, when it has the picture's size.
shell::TextureHandle* kept_snapshot(shell::Gui& gui, const std::string& name, PixelView picture) {
    // The size has to match exactly: a texture kept from another resolution is passed over, and
    // both callers then load a new one under the same name.
    shell::TextureHandle* kept = gui.store().get<shell::TextureHandle>(shell::Id(name));
    if (!kept || kept->size().x != float(picture.width) || kept->size().y != float(picture.height)) return nullptr;
    return kept;
}

// The frozen picture's texture: the monitor's kept one filled with this
// capture's pixels before anything draws it, so that nothing of the last
// capture shows.
shell::TextureHandle& snapshot_texture(shell::Gui& gui, OverlayState& state) {
    // While the state holds its texture, later frames stop here, so the pixels are not uploaded
    // again for each frame.
    if (state.texture.has_value()) return std::any_cast<shell::TextureHandle&>(state.texture);
    const std::string name = snapshot_texture_name(state);
    const PixelView picture = state.shot.image.view();
    if (shell::TextureHandle* kept = kept_snapshot(gui, name, picture)) {
        kept->set(picture);
        state.texture = *kept;
    } else {
        state.texture = gui.store().insert(shell::Id(name), gui.textures().load(name, picture, kSnapshotOptions));
    }
    return std::any_cast<shell::TextureHandle&>(state.texture);
}

std::optional<Vec2> system_pointer(const OverlayState& state) {
    auto physical = capture::cursor_position();
    if (!physical) return std::nullopt;
    const auto p = capture::point_on_monitor(*physical, {state.shot.x, state.shot.y});
    if (!p) return std::nullopt;
    return Vec2{p->x, p->y};
}

OverlayInput read_input(const OverlayState& state, Vec2 f) {
    const ImGuiIO& io = ImGui::GetIO();
    OverlayInput in;
    in.offset = f;
    if (state.use_cursor) in.system_pointer = system_pointer(state);
    // The pointer with its fraction: on a scaled desktop ImGui's whole
    // points would move a region's corners by up to a pixel.
    const bool valid = ImGui::IsMousePosValid();
    const ImVec2 pointer = shell::exact_pointer().value_or(io.MousePos);
    // IsItemHovered asks about the item submitted last, so ui_overlay must call this right after
    // its invisible button. `input_hover` below needs only a valid pointer, hovered item or not.
    if (valid && ImGui::IsItemHovered()) in.hover = plus(pointer, f);
    if (valid) in.input_hover = plus(pointer, f);
    in.escape = shell::key_pressed(shell::Key::Escape);
    in.enter = shell::key_pressed(shell::Key::Enter) || shell::key_pressed(shell::Key::KeypadEnter);
    // Squared, because ImGui keeps the drag distance squared: a threshold of 6 points is compared
    // as 36. The distance is the farthest since the press, so a pointer brought back to its start
    // still counts as a drag.
    const float threshold = io.MouseDragThreshold * io.MouseDragThreshold;
    const bool moved = io.MouseDragMaxDistanceSqr[0] >= threshold;
    // True in the one frame where the overlay's button stops being held. Together with `moved` it
    // makes each release either a click or the end of a drag, not both.
    const bool released = ImGui::IsItemDeactivated();
    in.primary_released = ImGui::IsMouseReleased(ImGuiMouseButton_Left);
    in.clicked = released && !moved;
    in.drag_stopped = released && moved;
    // The release frame counts too: where input reaches a frame unsplit, the
    // drag's last move comes with the release, and the region ends where it
    // was let go.
    if ((ImGui::IsItemActive() || released) && moved && valid) {
        in.drag_position = plus(pointer, f);
        in.press_origin = plus(shell::exact_press_position(0).value_or(io.MouseClickedPos[0]), f);
    }
    in.time = ImGui::GetTime();
    return in;
}

PaintFonts paint_fonts(shell::Gui& gui) {
    ImFont* found[std::size(kOverlayFonts)];
    for (std::size_t i = 0; i < std::size(kOverlayFonts); ++i)
        found[i] = gui.fonts().font(kOverlayFonts[i].family, kOverlayFonts[i].size);
    // Written out by position: a font added to kOverlayFonts reaches the painter only when it is
    // named here too.
    return {found[0], found[1], found[2], found[3], found[4], found[5]};
}

}  // namespace

void prepare_snapshot_texture(shell::Gui& gui, std::int32_t x, std::int32_t y, std::uint32_t width,
                              std::uint32_t height) {
    // Must be the name that snapshot_texture builds from the state, or the first frame would not
    // find the texture made here.
    const std::string name = snapshot_texture_name(x, y);
    // No pixels: the storage only, filled by the capture.
    const PixelView shape(nullptr, width, height, std::size_t(width) * 4, PixelOrder::Bgrx);
    if (kept_snapshot(gui, name, shape)) return;
    gui.store().insert(shell::Id(name), gui.textures().load(name, shape, kSnapshotOptions));
}

OverlayOutcome ui_overlay(shell::Gui& gui, OverlayState& state, const CopyText& copy) {
    Vec2 f{};
    // With the viewport's inside at (1920, 32) and the monitor at (1920, 0), f is (0, 32): a
    // pointer at (10, 10) becomes (10, 42) on the picture, and the picture is drawn from (0, -32).
    // Without viewport info f stays zero, as if the two corners met.
    if (auto info = gui.viewport_info(gui.current_viewport()))
        f = {info->inner_position.x - float(state.shot.x), info->inner_position.y - float(state.shot.y)};
    const Rect screen{-f.x, -f.y, -f.x + float(state.shot.width), -f.y + float(state.shot.height)};

    shell::TextureHandle& texture = snapshot_texture(gui, state);
    ImDrawList* painter = ImGui::GetWindowDrawList();
    const ImVec2 area = ImGui::GetContentRegionAvail();
    // ImGui does not accept a button of zero size, hence the least of one point each way.
    ImGui::InvisibleButton("##overlay", ImVec2(std::max(area.x, 1.0f), std::max(area.y, 1.0f)));
    // Goes into the draw list before paint_frame's shapes, so it lies under them, and it is there
    // even in a frame that returns early.
    painter->AddImage(texture.id(), ImVec2(screen.x0, screen.y0), ImVec2(screen.x1, screen.y1));

    const OverlayInput input = read_input(state, f);
    const OverlayFrame frame = overlay_step(state, input, copy);
    // A failed copy is only logged; the outcome goes on to the caller as it is.
    if (!frame.outcome.copy_error.empty())
        log::target("kivo::overlay")->warn("copying {}: {}", hex_color(frame.outcome.rgba), frame.outcome.copy_error);
    if (frame.outcome.tag != OverlayOutcome::Tag::None) return frame.outcome;

    switch (frame.cursor) {
        case CursorShape::Crosshair: shell::set_pointer_shape(shell::PointerShape::Crosshair); break;
        case CursorShape::Hand: shell::set_pointer_shape(shell::PointerShape::Hand); break;
        case CursorShape::Hidden: shell::set_pointer_shape(shell::PointerShape::Hidden); break;
    }
    paint_frame(painter, state, frame, f, screen, texture.id(), paint_fonts(gui), input.time);
    // The wait is in seconds as a double: 0.5 asks for another frame half a second from now.
    if (frame.repaint_after)
        gui.request_repaint_after(std::chrono::duration_cast<std::chrono::steady_clock::duration>(
            std::chrono::duration<double>(*frame.repaint_after)));
    return frame.outcome;
}

}  // namespace kivo::overlay
