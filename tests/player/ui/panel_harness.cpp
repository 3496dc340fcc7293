/*
 * Draws the player panel without a screen and measures what was painted from the vertices it left
 * behind. A test writes a position and picture into the frame slot, runs frames, and reads the
 * result three ways: from the draw data, from the outcome, and from the commands drained out of
 * the channel. Input helpers only change the input state and run a frame on each step, because
 * ImGui tells presses and releases from the difference between frames. Draw data and outcome
 * belong to the latest frame, so they have to be read before another one runs.
 */
#include "panel_harness.hpp"

#include <algorithm>

namespace kivo::player::testing {

std::vector<Span> colour_pieces(const ImDrawData* data, ImU32 colour) {
    std::vector<Span> pieces;
    for (int l = 0; l < data->CmdListsCount; ++l) {
        const ImDrawList* list = data->CmdLists[l];
        // A run of vertices in the colour is a piece; its anti-aliased fringe
        // has the same colour at no opacity.
        Span run;
        for (const ImDrawVert& v : list->VtxBuffer) {
            // The mask drops the top byte, the opacity, so a solid shape and its fading fringe
            // compare equal.
            if ((v.col & 0x00FFFFFFu) != (colour & 0x00FFFFFFu)) {
                if (run.found()) pieces.push_back(run);
                run = Span{};
                continue;
            }
            run.x0 = std::min(run.x0, v.pos.x);
            run.x1 = std::max(run.x1, v.pos.x);
            run.y0 = std::min(run.y0, v.pos.y);
            run.y1 = std::max(run.y1, v.pos.y);
        }
        // A run that reaches the end of the buffer meets no other colour to close it.
        if (run.found()) pieces.push_back(run);
    }
    // Sorted by left edge, each piece needs comparing only with the last merged one. Pieces at
    // 0–10, 10.3–20 and 25–30 become 0–20 and 25–30, since 10.3 is within 10 + 0.5 and 25 is
    // beyond 20 + 0.5. Height plays no part: pieces above one another merge too.
    std::sort(pieces.begin(), pieces.end(), [](const Span& a, const Span& b) { return a.x0 < b.x0; });
    std::vector<Span> merged;
    for (const Span& s : pieces) {
        if (!merged.empty() && s.x0 <= merged.back().x1 + 0.5f) {
            Span& m = merged.back();
            m = Span{std::min(m.x0, s.x0), std::min(m.y0, s.y0), std::max(m.x1, s.x1), std::max(m.y1, s.y1)};
        } else {
            merged.push_back(s);
        }
    }
    return merged;
}

Span colour_span(const ImDrawData* data, ImU32 colour) {
    // Starts inside out, so with no pieces it stays not found.
    Span all;
    for (const Span& s : colour_pieces(data, colour))
        all = Span{std::min(all.x0, s.x0), std::min(all.y0, s.y0), std::max(all.x1, s.x1), std::max(all.y1, s.y1)};
    return all;
}

Span image_span(const ImDrawData* data, ImTextureID id) {
    Span span;
    for (int l = 0; l < data->CmdListsCount; ++l) {
        const ImDrawList* list = data->CmdLists[l];
        for (const ImDrawCmd& cmd : list->CmdBuffer) {
            if (cmd.TextureId != id) continue;
            // A command's vertices are reached through its indices, each counted from the
            // command's own vertex offset; other shapes in the same list are thereby left out.
            for (unsigned i = cmd.IdxOffset; i < cmd.IdxOffset + cmd.ElemCount; ++i) {
                const ImDrawVert& v = list->VtxBuffer[int(cmd.VtxOffset + list->IdxBuffer[int(i)])];
                span.x0 = std::min(span.x0, v.pos.x);
                span.x1 = std::max(span.x1, v.pos.x);
                span.y0 = std::min(span.y0, v.pos.y);
                span.y1 = std::max(span.y1, v.pos.y);
            }
        }
    }
    return span;
}

PanelHarness::PanelHarness(std::filesystem::path path, ImVec2 display) : headless(display) {
    // The clock is installed outside this object and removed by the destructor, so only one
    // harness should be alive at a time.
    set_clock(clock);
    theme::register_fonts(headless.gui().fonts());
    auto [tx, rx] = channel<PlayerCommand>();
    commands = std::move(rx);
    player.commands = std::move(tx);
    player.path = std::move(path);
    player.slot = std::make_shared<FrameSlot>();
    player.slot->duration = 30;
    // The fonts asked for are built before the second frame.
    frame();
    frame();
}

PanelHarness::~PanelHarness() { set_clock(nullptr); }

void PanelHarness::publish(double position, bool playing, std::optional<RgbaImage> picture,
                           std::optional<std::string> error) {
    std::lock_guard lock(player.slot->mutex);
    player.slot->position = position;
    player.slot->playing = playing;
    // Marks every seek sent as shown, so the panel goes by the published position again.
    player.slot->seeks_shown = player.seeks_sent;
    if (picture) player.slot->picture = std::move(picture);
    // Unlike the picture, the error is replaced each time: publishing without one clears the last.
    player.slot->error = std::move(error);
}

ImDrawData* PanelHarness::frame(const std::function<void()>& before) {
    last = headless.frame([&](shell::Gui& gui) {
        const ImGuiViewport* viewport = ImGui::GetMainViewport();
        ImGui::SetNextWindowPos(viewport->Pos);
        ImGui::SetNextWindowSize(viewport->Size);
        ImGui::Begin("player", nullptr, ImGuiWindowFlags_NoDecoration | ImGuiWindowFlags_NoMove);
        if (before) before();
        outcome = player_panel(gui, player, Box{0, 0, viewport->Size.x, viewport->Size.y});
        ImGui::End();
    });
    return last;
}

ImDrawData* PanelHarness::press(shell::Key key) {
    headless.set_key(key, true);
    frame();
    headless.set_key(key, false);
    // The outcome left behind is that of the release frame, not of the one with the key down.
    return frame();
}

void PanelHarness::click(ImVec2 at) {
    headless.io().MousePos = at;
    // The pointer rests there for a frame before the button goes down, so the press finds its
    // target already hovered.
    frame();
    headless.io().MouseDown[0] = true;
    frame();
    headless.io().MouseDown[0] = false;
    frame();
}

void PanelHarness::drag(ImVec2 from, ImVec2 to) {
    headless.io().MousePos = from;
    frame();
    headless.io().MouseDown[0] = true;
    frame();
    headless.io().MousePos = ImVec2((from.x + to.x) / 2, (from.y + to.y) / 2);
    frame();
    headless.io().MousePos = to;
    frame();
    headless.io().MouseDown[0] = false;
    frame();
}

std::vector<PlayerCommand> PanelHarness::sent() {
    std::vector<PlayerCommand> all;
    while (auto c = commands.try_recv()) {
        // The panel reports its picture area unasked, so these are set aside to keep comparisons
        // of the other commands exact.
        if (c->kind == PlayerCommand::Kind::Fit) fits.push_back(*c);
        else all.push_back(*c);
    }
    return all;
}

Sender<Result<ExportSaved>> PanelHarness::start_fake_export() {
    auto [tx, rx] = channel<Result<ExportSaved>>();
    player.running_export = ExportHandle{std::move(rx), clock->now(), std::make_shared<std::atomic<bool>>(false)};
    // A structured binding is not moved implicitly on return.
    return std::move(tx);
}

}  // namespace kivo::player::testing
