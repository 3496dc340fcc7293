#include "shell/font_texture.hpp"

#include <cstdint>

#include <GL/gl.h>
#include <GLFW/glfw3.h>

#include "shell/texture_versions.hpp"

namespace kivo::shell {

namespace {

// The atlas is coverage only: white with alpha. Where the driver can read one
// channel as (1, 1, 1, red), a quarter of the bytes go to the card and none
// are converted on the way.
bool reads_one_channel_as_white_alpha() {
    return glfwExtensionSupported("GL_ARB_texture_swizzle") || glfwExtensionSupported("GL_EXT_texture_swizzle");
}

}  // namespace

FontTexture::~FontTexture() = default;

void FontTexture::upload(ImFontAtlas& atlas) {
    destroy();
    GLint previous = 0, alignment = 4;
    glGetIntegerv(GL_TEXTURE_BINDING_2D, &previous);
    glGetIntegerv(GL_UNPACK_ALIGNMENT, &alignment);
    GLuint texture = 0;
    glGenTextures(1, &texture);
    glBindTexture(GL_TEXTURE_2D, texture);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_LINEAR);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
    glPixelStorei(GL_UNPACK_ROW_LENGTH, 0);
    unsigned char* pixels = nullptr;
    int width = 0, height = 0;
    if (reads_one_channel_as_white_alpha()) {
        atlas.GetTexDataAsAlpha8(&pixels, &width, &height);
        const GLint white_alpha[] = {GL_ONE, GL_ONE, GL_ONE, GL_RED};
        glTexParameteriv(GL_TEXTURE_2D, GL_TEXTURE_SWIZZLE_RGBA, white_alpha);
        glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
        glTexImage2D(GL_TEXTURE_2D, 0, GL_R8, width, height, 0, GL_RED, GL_UNSIGNED_BYTE, pixels);
    } else {
        atlas.GetTexDataAsRGBA32(&pixels, &width, &height);
        glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA, width, height, 0, GL_RGBA, GL_UNSIGNED_BYTE, pixels);
    }
    glPixelStorei(GL_UNPACK_ALIGNMENT, alignment);
    glBindTexture(GL_TEXTURE_2D, GLuint(previous));
    texture_ = texture;
    texture_changed(texture);
    atlas.SetTexID(reinterpret_cast<ImTextureID>(std::uintptr_t(texture)));
}

void FontTexture::destroy() {
    if (!texture_) return;
    GLuint texture = texture_;
    glDeleteTextures(1, &texture);
    texture_changed(texture);
    texture_ = 0;
}

}  // namespace kivo::shell
