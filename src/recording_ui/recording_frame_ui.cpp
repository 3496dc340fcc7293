/*
 * Puts the recording frame on screen as four small windows, one per strip, and paints each from a
 * mesh built anew on every call. A window is found again by an id made from the strip's index, so
 * preparing and showing go through the same ids. The phase and the centre are worked out once per
 * call and shared by the four strips, so that the gradient runs on from one strip to the next.
 */
#include "recording_frame_ui.hpp"

#include "shell/gui.hpp"

namespace kivo::app {

shell::ViewportOptions frame_strip_options(const FrameRect& strip) {
    shell::ViewportOptions options;
    options.title = "Kivo recording frame";
    options.position = ImVec2(strip.x, strip.y);
    options.inner_size = ImVec2(strip.width, strip.height);
    options.decorations = false;
    options.resizable = false;
    options.always_on_top = true;
    options.click_through = true;
    options.taskbar = false;
    options.activate = false;
    options.override_redirect = true;
    // Kept between recordings: making a window costs the frame that does it.
    options.kept = true;
    return options;
}

shell::ViewportId frame_strip_viewport(int index) {
    return shell::Id("kivo-recording-frame").with(std::uint64_t(index));
}

void paint_strip_mesh(ImDrawList* painter, const StripMesh& mesh) {
    const ImVec2 white = ImGui::GetFontTexUvWhitePixel();
    painter->PrimReserve(int(mesh.indices.size()), int(mesh.vertices.size()));
    // Read after PrimReserve, which may start a new vertex range and reset the counter, and before
    // the writes below, which advance it. The mesh counts its vertices from 0, so with a base of 4
    // its index 2 becomes 6.
    const auto base = ImDrawIdx(painter->_VtxCurrentIdx);
    for (const StripVertex& v : mesh.vertices)
        painter->PrimWriteVtx(ImVec2(v.x, v.y), white, IM_COL32(v.colour[0], v.colour[1], v.colour[2], v.colour[3]));
    for (const std::uint16_t i : mesh.indices) painter->PrimWriteIdx(ImDrawIdx(base + i));
}

void prepare_recording_frame(shell::Gui& gui) {
    // The 1 by 1 rectangle only stands in until recording_frame_viewport passes the strip's real
    // one.
    for (int i = 0; i < 4; ++i)
        if (!gui.viewport_info(frame_strip_viewport(i)))
            gui.prepare_viewport(frame_strip_viewport(i), frame_strip_options({0, 0, 1, 1}));
}

void recording_frame_viewport(shell::Gui& gui, const RecordingFrame& frame, Clock::Instant now) {
    const float phase = frame_phase(frame, now);
    const std::array<float, 2> centre{frame.region.x + frame.region.width / 2,
                                      frame.region.y + frame.region.height / 2};
    const std::array<FrameRect, 4> strips = frame_strips(frame.region);
    for (int i = 0; i < 4; ++i) {
        const FrameRect& strip = strips[std::size_t(i)];
        gui.show_viewport(frame_strip_viewport(i), frame_strip_options(strip), [&](shell::Gui&) {
            const ImGuiViewport* area = ImGui::GetMainViewport();
            const FrameRect drawn{area->Pos.x, area->Pos.y, area->Size.x, area->Size.y};
            paint_strip_mesh(ImGui::GetBackgroundDrawList(), strip_mesh(drawn, {strip.x, strip.y}, centre, phase));
        });
    }
    if (const auto delay = frame_repaint_delay(frame, now)) gui.request_repaint_after(*delay);
}

}  // namespace kivo::app
