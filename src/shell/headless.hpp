#pragma once
// The shell without a window or renderer, for tests of UI code: a Gui whose
// textures go to a recorder, and an ImGui context over its built font atlas.
//
//   shell::HeadlessGui h;
//   h.io().MousePos = {10, 10};
//   h.frame([](shell::Gui& gui) { ImGui::Begin("x"); ImGui::Button("Go"); ImGui::End(); });
//
// Each frame advances the Gui's time by `dt`. Viewport calls do nothing.

#include <cstdint>
#include <functional>
#include <memory>
#include <map>
#include <mutex>
#include <optional>
#include <set>
#include <vector>

#include <imgui.h>

#include "shell/exact_pointer.hpp"
#include "shell/gui.hpp"
#include "shell/input.hpp"

namespace kivo::shell {

// The pixels a renderer fills for `data`: its triangles inside their clip
// rectangles, overlaps counted as often as they are drawn (sampled every
// other pixel each way).
double filled_pixels(const ImDrawData& data);

// A drawing into a texture, as the renderer would have made it.
struct TextureDrawing {
    std::uintptr_t target = 0;
    bool over = false;  // on top of what the texture held
    double pixels = 0;  // filled_pixels() of it
    std::set<ImTextureID> sampled;  // the textures it shows
};

// Keeps count of what would have gone to the graphics card.
class RecordingTextures final : public TextureBackend {
public:
    std::uintptr_t create(PixelView image, const TextureOptions& options) override;
    void update(std::uintptr_t texture, PixelView image) override;
    void update_area(std::uintptr_t texture, std::uint32_t x, std::uint32_t y, PixelView image) override;
    bool draw(std::uintptr_t texture, ImDrawData& data, bool over) override;
    void destroy(std::uintptr_t texture) override;
    std::uint32_t max_side() override;
    void set_max_side(std::uint32_t side);

    int created() const;
    // The options a live texture was made with; none for an unknown one.
    std::optional<TextureOptions> options(std::uintptr_t texture) const;
    int updated() const;
    // Updates of a part of a texture, and the pixels sent by every load and update.
    int area_updates() const;
    std::uint64_t sent_pixels() const;
    // Keeps a copy of each texture's pixels from now on, for tests that look at them.
    void keep_pixels();
    // The pixels of a texture loaded while keeping them; none otherwise.
    std::optional<RgbaImage> pixels(std::uintptr_t texture) const;
    // Drawings made into textures, and each of them.
    int drawn() const;
    std::vector<TextureDrawing> drawings() const;
    std::set<std::uintptr_t> live() const;

private:
    mutable std::mutex mutex_;
    std::uintptr_t next_ = 1;
    int created_ = 0;
    int updated_ = 0;
    int area_updates_ = 0;
    std::uint64_t sent_pixels_ = 0;
    bool keep_pixels_ = false;
    std::map<std::uintptr_t, RgbaImage> pixels_;
    std::vector<TextureDrawing> drawings_;
    std::map<std::uintptr_t, TextureOptions> live_;
    std::uint32_t max_side_ = 16384;
};

class HeadlessGui {
public:
    // `display_size` in points; `pixels_per_point` as a scaled desktop gives it.
    explicit HeadlessGui(ImVec2 display_size = ImVec2(1360, 840), float pixels_per_point = 1.0f);
    ~HeadlessGui();
    HeadlessGui(const HeadlessGui&) = delete;
    HeadlessGui& operator=(const HeadlessGui&) = delete;

    Gui& gui() { return *gui_; }
    RecordingTextures& textures() { return *textures_; }
    // ImGui's input for the next frame (pointer, buttons, characters).
    ImGuiIO& io();
    void set_key(Key key, bool down);

    // Runs one frame: fonts rebuilt when asked for, then NewFrame, `ui`, Render.
    ImDrawData* frame(const std::function<void(Gui&)>& ui, double dt = 1.0 / 60.0);
    // Presses and releases the primary button at `at`, a frame each after a
    // frame with the pointer there; what the release frame drew.
    ImDrawData* click(ImVec2 at, const std::function<void(Gui&)>& ui);

private:
    std::shared_ptr<RecordingTextures> textures_;
    std::unique_ptr<Gui> gui_;
    ImGuiContext* context_ = nullptr;
    ImGuiContext* previous_ = nullptr;
    detail::ExactPointer exact_pointer_;
    double time_ = 0;
};

}  // namespace kivo::shell
