#pragma once
// Showing a texture blended otherwise than the renderer's default: one whose
// colours are already multiplied by their alpha, as TextureHandle::draw
// leaves them where its drawing is see-through (blended as they are, not
// multiplied again), and one that is opaque (not blended at all).

#include <imgui.h>

namespace kivo::shell {

// Adds the texture as an image between `min` and `max` with uv `uv0` to `uv1`.
void add_premultiplied_image(ImDrawList* list, ImTextureID texture, ImVec2 min, ImVec2 max, ImVec2 uv0, ImVec2 uv1);

// Adds the texture, whose every pixel is opaque, as an image between `min`
// and `max`, written over what is below without blending.
void add_opaque_image(ImDrawList* list, ImTextureID texture, ImVec2 min, ImVec2 max);

}  // namespace kivo::shell
