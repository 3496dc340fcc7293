/*
 * Looks the gradient texture up in the per-id store at each call, so a rectangle painted before
 * create_startup_textures has run gets the plain accent fill, which takes no tint.
 */
#include "theme/gradient_rect.hpp"

#include "shell/gui.hpp"
#include "theme/palette.hpp"
#include "theme/startup_textures.hpp"

namespace kivo::theme {

void paint_gradient_rect(shell::Gui& gui, ImDrawList* painter, ImVec2 min, ImVec2 max, std::uint8_t radius,
                         ImU32 tint) {
    const auto* texture = gui.store().get<shell::TextureHandle>(shell::Id(kGradientTexture));
    if (texture && texture->valid()) {
        painter->AddImageRounded(texture->id(), min, max, ImVec2(0, 0), ImVec2(1, 1), tint, radius);
    } else {
        painter->AddRectFilled(min, max, ACCENT.u32(), radius);
    }
}

}  // namespace kivo::theme
