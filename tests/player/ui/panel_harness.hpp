#pragma once
// One open video over a headless toolkit: the panel is drawn into the whole
// display, the frame slot is filled by hand as the playback thread would, and
// the commands the panel sends are read back from the channel.

#include <memory>
#include <vector>

#include <imgui.h>

#include "core/channel.hpp"
#include "core/clock.hpp"
#include "player/ui/player_panel.hpp"
#include "shell/headless.hpp"
#include "theme/fonts_setup.hpp"

namespace kivo::player::testing {

// The vertices painted in one colour, as the span they cover.
struct Span {
    float x0 = 1e9f, y0 = 1e9f, x1 = -1e9f, y1 = -1e9f;
    bool found() const { return x1 >= x0; }
    ImVec2 centre() const { return ImVec2((x0 + x1) / 2, (y0 + y1) / 2); }
};

// Pieces painted in `colour`, merged where they touch or overlap horizontally, left to right.
std::vector<Span> colour_pieces(const ImDrawData* data, ImU32 colour);
// The pieces' whole span.
Span colour_span(const ImDrawData* data, ImU32 colour);
// The rectangle the texture `id` was drawn over; not found when it was not drawn.
Span image_span(const ImDrawData* data, ImTextureID id);

class PanelHarness {
public:
    explicit PanelHarness(std::filesystem::path path = "/videos/clip.mp4", ImVec2 display = ImVec2(1300, 700));
    ~PanelHarness();

    // Publishes as the playback thread does, every seek sent shown.
    void publish(double position, bool playing, std::optional<RgbaImage> picture = std::nullopt,
                 std::optional<std::string> error = std::nullopt);
    // One frame; `before` runs in the same window before the panel.
    ImDrawData* frame(const std::function<void()>& before = {});
    // One frame with `key` pressed (down this frame, up the next).
    ImDrawData* press(shell::Key key);
    // A press and release of the primary button at `at`, and a frame on each.
    void click(ImVec2 at);
    // Press at `from`, move to `to` over a frame, release there.
    void drag(ImVec2 from, ImVec2 to);
    // The commands sent so far, taken out; the picture area's sizes go to `fits`.
    std::vector<PlayerCommand> sent();
    std::vector<PlayerCommand> fits;
    // A running export the test finishes by hand.
    Sender<Result<ExportSaved>> start_fake_export();

    std::shared_ptr<FakeClock> clock = std::make_shared<FakeClock>();
    shell::HeadlessGui headless;
    Player player;
    Receiver<PlayerCommand> commands;
    PanelOutcome outcome;
    ImDrawData* last = nullptr;
};

}  // namespace kivo::player::testing
