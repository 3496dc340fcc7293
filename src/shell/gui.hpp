#pragma once
// What the application sees of the shell on the main thread: the context
// handle, the per-id store, fonts, textures, the shared style, animations,
// viewports and dropped files. One Gui lives as long as the frame loop; the
// application gets it when it is created and in every pass.

#include <chrono>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

#include <imgui.h>

#include "shell/context.hpp"
#include "shell/fonts.hpp"
#include "shell/id.hpp"
#include "shell/store.hpp"
#include "shell/textures.hpp"
#include "shell/viewport.hpp"

namespace kivo::shell {

// The frame loop's side of the viewport calls (absent in headless tests).
class ViewportHost {
public:
    virtual ~ViewportHost() = default;
    virtual void show(ViewportId id, const ViewportOptions& options, const std::function<void()>& draw) = 0;
    virtual void command(ViewportId id, ViewportCommand command) = 0;
    virtual void prepare(ViewportId id, const ViewportOptions& options) = 0;
    virtual std::optional<ViewportInfo> info(ViewportId id) const = 0;
    virtual void cancel_close(ViewportId id) = 0;
    virtual std::vector<std::filesystem::path> dropped_files(ViewportId id) const = 0;
};

class Gui {
public:
    Gui(Context context, std::shared_ptr<TextureBackend> texture_backend);

    const Context& context() const { return context_; }
    void request_repaint() const { context_.request_repaint(); }
    void request_repaint_after(std::chrono::steady_clock::duration d) const { context_.request_repaint_after(d); }

    Store& store() { return store_; }
    Fonts& fonts() { return fonts_; }
    Textures& textures() { return textures_; }

    // The style of every viewport. Change it through set_style, not through
    // ImGui::GetStyle(), so that extra windows look like the main one.
    const ImGuiStyle& style() const { return style_; }
    void set_style(const ImGuiStyle& style) { style_ = style; }

    // The interface zoom on top of the desktop's scale (0.5..3.0 in tenths,
    // see zoom.hpp); every window draws at it from its next frame on.
    float zoom() const { return zoom_; }
    void set_zoom(float zoom);
    // Whether the zoom keys act; on at start.
    bool keyboard_zoom() const { return keyboard_zoom_; }
    void set_keyboard_zoom(bool on) { keyboard_zoom_ = on; }

    // Seconds since the loop started, fixed for the whole frame.
    double time() const { return time_; }
    // 0..1, moving toward `value` over `seconds`; repaints while it moves.
    float animate_bool(Id id, bool value, float seconds);

    // Draws an extra OS window this frame: `ui` runs with that window's own
    // ImGui context current. A viewport that is not shown in a frame is closed
    // (hidden, when its options keep it).
    void show_viewport(ViewportId id, const ViewportOptions& options, const std::function<void(Gui&)>& ui);
    void send_viewport_command(ViewportId id, ViewportCommand command);
    // Makes a kept viewport's window now, hidden and with its buffers, when
    // it has none yet: a frame that shows it later only draws and maps it.
    void prepare_viewport(ViewportId id, const ViewportOptions& options);
    std::optional<ViewportInfo> viewport_info(ViewportId id = kMainViewport) const;
    // The viewport whose ImGui context is current.
    ViewportId current_viewport() const { return current_; }

    // The user asked to close the main window; cancel_close() in the same
    // frame keeps the loop running.
    bool close_requested() const;
    void cancel_close();

    // Files dropped on the current viewport since its previous frame.
    std::vector<std::filesystem::path> dropped_files() const;

    // For the frame loop.
    void attach(ViewportHost* host) { host_ = host; }
    void set_time(double seconds) { time_ = seconds; }
    void set_current_viewport(ViewportId id) { current_ = id; }

private:
    Context context_;
    Store store_;
    Fonts fonts_;
    Textures textures_;
    ImGuiStyle style_;
    float zoom_ = 1.0f;
    bool keyboard_zoom_ = true;
    double time_ = 0;
    ViewportId current_ = kMainViewport;
    ViewportHost* host_ = nullptr;
};

}  // namespace kivo::shell
