#pragma once
// The font atlas's texture, shared by every window. Internal.

#include <imgui.h>

namespace kivo::shell {

class FontTexture {
public:
    ~FontTexture();  // the texture itself goes with the GL contexts
    // Uploads the built atlas (a GL context of the group must be current)
    // and points the atlas at the new texture.
    void upload(ImFontAtlas& atlas);
    void destroy();

private:
    unsigned texture_ = 0;
};

}  // namespace kivo::shell
