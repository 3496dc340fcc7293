/*
 * Forwards viewport calls to the attached ViewportHost and requests a repaint when the zoom, the
 * fonts or a moving animation need another frame. With no host attached, commands do nothing and
 * queries come back empty, so the same interface code can run headless.
 */
#include "shell/gui.hpp"

#include "shell/animate.hpp"
#include "shell/zoom.hpp"

namespace kivo::shell {

Gui::Gui(Context context, std::shared_ptr<TextureBackend> texture_backend)
    : context_(std::move(context)), textures_(std::move(texture_backend)) {
    ImGui::StyleColorsDark(&style_);
    // The callback captures a copy of the context rather than `this`, so it does not rely on the
    // Gui's address.
    fonts_.on_change([ctx = context_] { ctx.request_repaint(); });
}

void Gui::set_zoom(float zoom) {
    // Compared after held_zoom(), so a request that lands on the current zoom causes no repaint.
    zoom = held_zoom(zoom);
    if (zoom == zoom_) return;
    zoom_ = zoom;
    context_.request_repaint();
}

float Gui::animate_bool(Id id, bool value, float seconds) {
    Animation a = shell::animate_bool(store_, id, value, seconds, time_);
    if (a.moving) context_.request_repaint();
    return a.value;
}

void Gui::show_viewport(ViewportId id, const ViewportOptions& options, const std::function<void(Gui&)>& ui) {
    if (!host_) return;
    const ViewportId outer = current_;
    host_->show(id, options, [&] {
        current_ = id;
        ui(*this);
    });
    // Restores the caller's viewport, not the main one, so calls may nest.
    current_ = outer;
}

void Gui::send_viewport_command(ViewportId id, ViewportCommand command) {
    if (host_) host_->command(id, std::move(command));
}

void Gui::prepare_viewport(ViewportId id, const ViewportOptions& options) {
    if (host_) host_->prepare(id, options);
}

std::optional<ViewportInfo> Gui::viewport_info(ViewportId id) const {
    return host_ ? host_->info(id) : std::nullopt;
}

bool Gui::close_requested() const {
    auto info = viewport_info(kMainViewport);
    return info && info->close_requested;
}

void Gui::cancel_close() {
    if (host_) host_->cancel_close(kMainViewport);
}

std::vector<std::filesystem::path> Gui::dropped_files() const {
    return host_ ? host_->dropped_files(current_) : std::vector<std::filesystem::path>{};
}

}  // namespace kivo::shell
