#pragma once
// The font atlas's texture, shared by every window. Internal.

#include <imgui.h>

namespace kivo::shell {

class FontTexture {
public:
    ~FontTexture();  // the texture itself goes with the GL contexts
    // Uploads the built atlas (a GL context of the group must be current)
    // and points the atlas at the new texture. The texture it replaces is
    // kept for the next atlas of its size: a zoom step back and forth fills
    // a kept one instead of making one afresh.
    void upload(ImFontAtlas& atlas);
    void destroy();

private:
    struct Texture {
        unsigned name = 0;
        int width = 0, height = 0;
    };

    Texture texture_;
    Texture spare_;
};

}  // namespace kivo::shell
