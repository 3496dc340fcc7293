#include "shell/font_texture.hpp"

#include <cstdint>

#include <GL/gl.h>

namespace kivo::shell {

FontTexture::~FontTexture() = default;

void FontTexture::upload(ImFontAtlas& atlas) {
    destroy();
    unsigned char* pixels = nullptr;
    int width = 0, height = 0;
    atlas.GetTexDataAsRGBA32(&pixels, &width, &height);
    GLint previous = 0;
    glGetIntegerv(GL_TEXTURE_BINDING_2D, &previous);
    GLuint texture = 0;
    glGenTextures(1, &texture);
    glBindTexture(GL_TEXTURE_2D, texture);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_LINEAR);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
    glPixelStorei(GL_UNPACK_ROW_LENGTH, 0);
    glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA, width, height, 0, GL_RGBA, GL_UNSIGNED_BYTE, pixels);
    glBindTexture(GL_TEXTURE_2D, GLuint(previous));
    texture_ = texture;
    atlas.SetTexID(reinterpret_cast<ImTextureID>(std::uintptr_t(texture)));
}

void FontTexture::destroy() {
    if (!texture_) return;
    GLuint texture = texture_;
    glDeleteTextures(1, &texture);
    texture_ = 0;
}

}  // namespace kivo::shell
