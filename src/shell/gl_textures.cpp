#include "shell/gl_textures.hpp"

// glGenerateMipmap is OpenGL 3 core; the system header declares it only on request.
#define GL_GLEXT_PROTOTYPES 1
#include <GL/gl.h>
#include <GL/glext.h>

namespace kivo::shell {

namespace {

void upload(GLuint texture, PixelView image) {
    GLint previous = 0;
    glGetIntegerv(GL_TEXTURE_BINDING_2D, &previous);
    glBindTexture(GL_TEXTURE_2D, texture);
    glPixelStorei(GL_UNPACK_ALIGNMENT, 4);
    glPixelStorei(GL_UNPACK_ROW_LENGTH, GLint(image.stride / 4));
    // The server's frames go up as they are, with no pass of ours: GL reads
    // their order, and an RGB texture drops the unused byte and samples opaque.
    const bool bgrx = image.order == PixelOrder::Bgrx;
    glTexImage2D(GL_TEXTURE_2D, 0, bgrx ? GL_RGB8 : GL_RGBA, GLsizei(image.width), GLsizei(image.height), 0,
                 bgrx ? GL_BGRA : GL_RGBA, GL_UNSIGNED_BYTE, image.data);
    glPixelStorei(GL_UNPACK_ROW_LENGTH, 0);
    // New pixels need new smaller copies.
    GLint min_filter = 0;
    glGetTexParameteriv(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, &min_filter);
    if (min_filter == GL_LINEAR_MIPMAP_LINEAR && image.data) glGenerateMipmap(GL_TEXTURE_2D);
    glBindTexture(GL_TEXTURE_2D, GLuint(previous));
}

}  // namespace

std::uintptr_t GlTextures::create(PixelView image, const TextureOptions& options) {
    free_dropped();
    GLuint texture = 0;
    glGenTextures(1, &texture);
    GLint previous = 0;
    glGetIntegerv(GL_TEXTURE_BINDING_2D, &previous);
    glBindTexture(GL_TEXTURE_2D, texture);
    const GLint filter = options.linear ? GL_LINEAR : GL_NEAREST;
    const bool mipmaps = options.linear && options.mipmaps;
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, mipmaps ? GL_LINEAR_MIPMAP_LINEAR : filter);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, filter);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_EDGE);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_CLAMP_TO_EDGE);
    glBindTexture(GL_TEXTURE_2D, GLuint(previous));
    upload(texture, image);
    return texture;
}

void GlTextures::update(std::uintptr_t texture, PixelView image) { upload(GLuint(texture), image); }

void GlTextures::update_area(std::uintptr_t texture, std::uint32_t x, std::uint32_t y, PixelView image) {
    GLint previous = 0;
    glGetIntegerv(GL_TEXTURE_BINDING_2D, &previous);
    glBindTexture(GL_TEXTURE_2D, GLuint(texture));
    glPixelStorei(GL_UNPACK_ALIGNMENT, 4);
    glPixelStorei(GL_UNPACK_ROW_LENGTH, GLint(image.stride / 4));
    glTexSubImage2D(GL_TEXTURE_2D, 0, GLint(x), GLint(y), GLsizei(image.width), GLsizei(image.height),
                    image.order == PixelOrder::Bgrx ? GL_BGRA : GL_RGBA, GL_UNSIGNED_BYTE, image.data);
    glPixelStorei(GL_UNPACK_ROW_LENGTH, 0);
    GLint min_filter = 0;
    glGetTexParameteriv(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, &min_filter);
    if (min_filter == GL_LINEAR_MIPMAP_LINEAR) glGenerateMipmap(GL_TEXTURE_2D);
    glBindTexture(GL_TEXTURE_2D, GLuint(previous));
}

void GlTextures::destroy(std::uintptr_t texture) {
    std::lock_guard lock(mutex_);
    dropped_.push_back(texture);
}

std::uint32_t GlTextures::max_side() {
    if (max_side_ == 0) {
        GLint side = 0;
        glGetIntegerv(GL_MAX_TEXTURE_SIZE, &side);
        // No answer without a current context: the smallest size every GL 3 driver supports.
        if (side <= 0) return 1024;
        max_side_ = std::uint32_t(side);
    }
    return max_side_;
}

void GlTextures::free_dropped() {
    std::vector<std::uintptr_t> dropped;
    {
        std::lock_guard lock(mutex_);
        dropped.swap(dropped_);
    }
    for (auto t : dropped) {
        GLuint texture = GLuint(t);
        glDeleteTextures(1, &texture);
    }
}

}  // namespace kivo::shell
