// The library's side of the logic pass: previews made by the loader become
// textures.

#include "app/app.hpp"
#include "core/utf8.hpp"
#include "shell/gui.hpp"

namespace kivo::app {

void App::take_previews(shell::Gui& gui) {
    while (auto preview = thumbnail_rx.try_recv()) {
        // A preview that arrives again replaces the texture it had.
        shell::TextureHandle texture = gui.textures().load(utf8_lossy(preview->path.native()), preview->picture);
        thumbnail_textures.insert_or_assign(std::move(preview->path), PreviewTexture{preview->modified, texture});
    }
}

}  // namespace kivo::app
