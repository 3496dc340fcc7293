#include "shell/font_texture.hpp"

#include <cstdint>
#include <utility>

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

void delete_texture(unsigned name) {
    if (!name) return;
    const GLuint texture = name;
    glDeleteTextures(1, &texture);
    texture_changed(texture);
}

}  // namespace

FontTexture::~FontTexture() = default;

void FontTexture::upload(ImFontAtlas& atlas) {
    const bool one_channel = reads_one_channel_as_white_alpha();
    unsigned char* pixels = nullptr;
    int width = 0, height = 0;
    if (one_channel) atlas.GetTexDataAsAlpha8(&pixels, &width, &height);
    else atlas.GetTexDataAsRGBA32(&pixels, &width, &height);
    const GLenum format = one_channel ? GL_RED : GL_RGBA;

    GLint previous = 0, alignment = 4;
    glGetIntegerv(GL_TEXTURE_BINDING_2D, &previous);
    glGetIntegerv(GL_UNPACK_ALIGNMENT, &alignment);
    glPixelStorei(GL_UNPACK_ROW_LENGTH, 0);
    glPixelStorei(GL_UNPACK_ALIGNMENT, one_channel ? 1 : 4);
    // A software renderer clears a new texture's memory, and the first touch
    // of each page of it is what costs (tens of milliseconds for an atlas
    // under load); a kept one of the size is filled as it is.
    const bool reuse = spare_.name && spare_.width == width && spare_.height == height;
    Texture next = reuse ? std::exchange(spare_, {}) : Texture{0, width, height};
    if (reuse) {
        glBindTexture(GL_TEXTURE_2D, next.name);
        glTexSubImage2D(GL_TEXTURE_2D, 0, 0, 0, width, height, format, GL_UNSIGNED_BYTE, pixels);
    } else {
        GLuint texture = 0;
        glGenTextures(1, &texture);
        next.name = texture;
        glBindTexture(GL_TEXTURE_2D, texture);
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_LINEAR);
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
        if (one_channel) {
            const GLint white_alpha[] = {GL_ONE, GL_ONE, GL_ONE, GL_RED};
            glTexParameteriv(GL_TEXTURE_2D, GL_TEXTURE_SWIZZLE_RGBA, white_alpha);
        }
        glTexImage2D(GL_TEXTURE_2D, 0, one_channel ? GL_R8 : GL_RGBA, width, height, 0, format, GL_UNSIGNED_BYTE,
                     pixels);
    }
    glPixelStorei(GL_UNPACK_ALIGNMENT, alignment);
    glBindTexture(GL_TEXTURE_2D, GLuint(previous));

    // The one replaced is kept instead of the spare before it.
    delete_texture(std::exchange(spare_, std::exchange(texture_, next)).name);
    texture_changed(next.name);
    atlas.SetTexID(reinterpret_cast<ImTextureID>(std::uintptr_t(next.name)));
}

void FontTexture::destroy() {
    delete_texture(std::exchange(texture_, {}).name);
    delete_texture(std::exchange(spare_, {}).name);
}

}  // namespace kivo::shell
