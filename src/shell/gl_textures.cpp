#include "shell/gl_textures.hpp"

// glGenerateMipmap is OpenGL 3 core; the system header declares it only on request.
#define GL_GLEXT_PROTOTYPES 1
#include <GL/gl.h>
#include <GL/glext.h>

#include <backends/imgui_impl_opengl3.h>

#include "shell/smaller_copies.hpp"
#include "shell/texture_versions.hpp"

namespace kivo::shell {

namespace {

TextureShape shape_of(PixelView image, const TextureOptions& options) {
    return {image.width, image.height, image.order == PixelOrder::Bgrx, options.linear, options.linear && options.mipmaps};
}

bool mipmapped() {
    GLint min_filter = 0;
    glGetTexParameteriv(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, &min_filter);
    return min_filter == GL_LINEAR_MIPMAP_LINEAR;
}

// The smaller copies of the bound texture, whose whole picture `image` now is.
void send_smaller_copies(PixelView image) {
    const bool bgrx = image.order == PixelOrder::Bgrx;
    const std::vector<RgbaImage> levels = smaller_copies(image);
    glPixelStorei(GL_UNPACK_ALIGNMENT, 4);
    for (std::size_t i = 0; i < levels.size(); ++i)
        glTexImage2D(GL_TEXTURE_2D, GLint(i + 1), bgrx ? GL_RGB8 : GL_RGBA, GLsizei(levels[i].width),
                     GLsizei(levels[i].height), 0, bgrx ? GL_BGRA : GL_RGBA, GL_UNSIGNED_BYTE, levels[i].pixels.data());
}

// The pixels of the image's rectangle at (x, y) of the bound texture.
void send_area(std::uint32_t x, std::uint32_t y, PixelView image) {
    glPixelStorei(GL_UNPACK_ALIGNMENT, 4);
    glPixelStorei(GL_UNPACK_ROW_LENGTH, GLint(image.stride / 4));
    glTexSubImage2D(GL_TEXTURE_2D, 0, GLint(x), GLint(y), GLsizei(image.width), GLsizei(image.height),
                    image.order == PixelOrder::Bgrx ? GL_BGRA : GL_RGBA, GL_UNSIGNED_BYTE, image.data);
    glPixelStorei(GL_UNPACK_ROW_LENGTH, 0);
}

void upload(GLuint texture, PixelView image) {
    texture_changed(texture);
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
    if (image.data && mipmapped()) send_smaller_copies(image);
    glBindTexture(GL_TEXTURE_2D, GLuint(previous));
}

}  // namespace

std::uintptr_t GlTextures::create(PixelView image, const TextureOptions& options) {
    free_dropped();
    const TextureShape shape = shape_of(image, options);
    if (auto kept = pool_.take(shape)) {
        shapes_[*kept] = shape;
        return reuse(*kept, image);
    }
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
    shapes_[texture] = shape;
    return texture;
}

void GlTextures::update(std::uintptr_t texture, PixelView image) {
    // The same size and order again fills the storage the texture has.
    // An empty image of the same shape leaves the pixels as they are: they
    // are to be filled in parts.
    const auto shape = shapes_.find(texture);
    if (shape == shapes_.end() || shape->second.width != image.width || shape->second.height != image.height ||
        shape->second.bgrx != (image.order == PixelOrder::Bgrx)) {
        upload(GLuint(texture), image);
        remember(texture, image);
        return;
    }
    if (image.data) update_area(texture, 0, 0, image);
}

void GlTextures::update_area(std::uintptr_t texture, std::uint32_t x, std::uint32_t y, PixelView image) {
    texture_changed(texture);
    GLint previous = 0;
    glGetIntegerv(GL_TEXTURE_BINDING_2D, &previous);
    glBindTexture(GL_TEXTURE_2D, GLuint(texture));
    send_area(x, y, image);
    // New pixels need new smaller copies: of the whole picture made here,
    // of a part by the driver.
    if (const auto shape = shapes_.find(texture); shape != shapes_.end() && shape->second.mipmaps) {
        const bool whole = x == 0 && y == 0 && shape->second.width == image.width && shape->second.height == image.height;
        if (whole) send_smaller_copies(image);
        else glGenerateMipmap(GL_TEXTURE_2D);
    }
    glBindTexture(GL_TEXTURE_2D, GLuint(previous));
}

void GlTextures::remember(std::uintptr_t texture, PixelView image) {
    const auto shape = shapes_.find(texture);
    if (shape == shapes_.end()) return;
    shape->second.width = image.width;
    shape->second.height = image.height;
    shape->second.bgrx = image.order == PixelOrder::Bgrx;
}

// A kept texture takes the image: its pixels are all written (none when the
// image has none: it was asked for empty, to be filled in parts).
std::uintptr_t GlTextures::reuse(std::uintptr_t texture, PixelView image) {
    if (image.data) update_area(texture, 0, 0, image);
    return texture;
}

bool GlTextures::draw(std::uintptr_t texture, ImDrawData& data, bool over) {
    texture_changed(texture);
    const auto width = GLsizei(data.DisplaySize.x * data.FramebufferScale.x);
    const auto height = GLsizei(data.DisplaySize.y * data.FramebufferScale.y);
    if (width <= 0 || height <= 0) return false;
    GLint previous_texture = 0, previous_framebuffer = 0;
    glGetIntegerv(GL_TEXTURE_BINDING_2D, &previous_texture);
    glGetIntegerv(GL_FRAMEBUFFER_BINDING, &previous_framebuffer);
    glBindTexture(GL_TEXTURE_2D, GLuint(texture));
    GLint have_width = 0, have_height = 0;
    glGetTexLevelParameteriv(GL_TEXTURE_2D, 0, GL_TEXTURE_WIDTH, &have_width);
    glGetTexLevelParameteriv(GL_TEXTURE_2D, 0, GL_TEXTURE_HEIGHT, &have_height);
    if (have_width != width || have_height != height) {
        glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA8, width, height, 0, GL_RGBA, GL_UNSIGNED_BYTE, nullptr);
        remember(texture, PixelView(nullptr, std::uint32_t(width), std::uint32_t(height), std::size_t(width) * 4,
                                    PixelOrder::Rgba));
    }
    glBindTexture(GL_TEXTURE_2D, GLuint(previous_texture));
    // Framebuffer objects are not shared between contexts: one for this drawing only.
    GLuint framebuffer = 0;
    glGenFramebuffers(1, &framebuffer);
    glBindFramebuffer(GL_FRAMEBUFFER, framebuffer);
    glFramebufferTexture2D(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D, GLuint(texture), 0);
    const bool complete = glCheckFramebufferStatus(GL_FRAMEBUFFER) == GL_FRAMEBUFFER_COMPLETE;
    if (complete && !over) {
        const GLboolean scissor = glIsEnabled(GL_SCISSOR_TEST);
        GLfloat clear[4];
        glGetFloatv(GL_COLOR_CLEAR_VALUE, clear);
        glDisable(GL_SCISSOR_TEST);
        glClearColor(0, 0, 0, 0);
        glClear(GL_COLOR_BUFFER_BIT);
        glClearColor(clear[0], clear[1], clear[2], clear[3]);
        if (scissor) glEnable(GL_SCISSOR_TEST);
    }
    if (complete) ImGui_ImplOpenGL3_RenderDrawData(&data);
    glBindFramebuffer(GL_FRAMEBUFFER, GLuint(previous_framebuffer));
    glDeleteFramebuffers(1, &framebuffer);
    return complete;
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
    const auto now = TexturePool::Clock::now();
    for (auto t : dropped) {
        const auto shape = shapes_.find(t);
        if (shape == shapes_.end()) continue;
        const TextureShape kept = shape->second;
        shapes_.erase(shape);
        free(pool_.keep(t, kept, now));
    }
    free(pool_.expired(now));
}

void GlTextures::free_all() {
    free_dropped();
    free(pool_.take_all());
}

void GlTextures::free(const std::vector<std::uintptr_t>& textures) {
    for (auto t : textures) {
        GLuint texture = GLuint(t);
        glDeleteTextures(1, &texture);
        texture_changed(t);
    }
}

}  // namespace kivo::shell
