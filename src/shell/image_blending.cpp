/*
 * Queues an image between two draw-list callbacks: the first changes OpenGL's blend state when the
 * renderer reaches it, the second has the renderer set its own again.
 */
#include "shell/image_blending.hpp"

// glBlendFuncSeparate is declared only on request.
#define GL_GLEXT_PROTOTYPES 1
#include <GL/gl.h>
#include <GL/glext.h>

namespace kivo::shell {

namespace {

void premultiplied_blending(const ImDrawList*, const ImDrawCmd*) {
    // Source colour counts in full: white at half alpha is stored as 0.5 and adds 0.5, where a
    // source-alpha factor would add 0.25.
    glBlendFuncSeparate(GL_ONE, GL_ONE_MINUS_SRC_ALPHA, GL_ONE, GL_ONE_MINUS_SRC_ALPHA);
}

void no_blending(const ImDrawList*, const ImDrawCmd*) { glDisable(GL_BLEND); }

}  // namespace

void add_premultiplied_image(ImDrawList* list, ImTextureID texture, ImVec2 min, ImVec2 max, ImVec2 uv0, ImVec2 uv1) {
    list->AddCallback(premultiplied_blending, nullptr);
    list->AddImage(texture, min, max, uv0, uv1);
    // The renderer's own blending again for what follows.
    list->AddCallback(ImDrawCallback_ResetRenderState, nullptr);
}

void add_opaque_image(ImDrawList* list, ImTextureID texture, ImVec2 min, ImVec2 max) {
    list->AddCallback(no_blending, nullptr);
    list->AddImage(texture, min, max);
    list->AddCallback(ImDrawCallback_ResetRenderState, nullptr);
}

}  // namespace kivo::shell
