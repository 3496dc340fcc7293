#pragma once
// Textures made from RGBA pictures, or frames in the X server's order. A handle is shared: copies refer to the
// same texture, which is freed when the last copy goes. Keep handles in the
// per-id store (Gui::store()) to find them again by name:
//
//   auto tex = gui.textures().load("kivo-logo", logo);
//   gui.store().insert(shell::Id("kivo-logo"), tex);
//   ImGui::Image(tex.id(), tex.size());
//
// Loading and updating happen on the main thread; a handle may be dropped on
// any thread (the texture is then freed at the start of the next frame).

#include <cstdint>
#include <memory>
#include <string>

#include <imgui.h>

#include "core/bgrx_image.hpp"

namespace kivo::shell {

struct TextureOptions {
    bool linear = true;  // linear magnification and minification; else nearest
    // Smaller copies for minification, so that a picture drawn well below its
    // size does not alias (linear only).
    bool mipmaps = false;
};

// Where texture pixels go: OpenGL in the program, a recorder in tests.
class TextureBackend {
public:
    virtual ~TextureBackend() = default;
    // A BGRX picture's unused byte never shows: its texture is opaque.
    virtual std::uintptr_t create(PixelView image, const TextureOptions& options) = 0;
    virtual void update(std::uintptr_t texture, PixelView image) = 0;
    // Replaces the pixels of the texture's rectangle at (x, y) of the image's
    // size, which lies inside the texture.
    virtual void update_area(std::uintptr_t texture, std::uint32_t x, std::uint32_t y, PixelView image) = 0;
    // Draws `data` into the texture, which takes the size of its display area
    // in pixels and is cleared to transparent first unless `over` (a drawing
    // made in parts: the texture already has that size and keeps what the
    // earlier parts drew). Only inside a frame (the renderer of the current
    // toolkit context draws it). False when it could not.
    virtual bool draw(std::uintptr_t texture, ImDrawData& data, bool over) = 0;
    // May be called from any thread.
    virtual void destroy(std::uintptr_t texture) = 0;
    // The largest side in pixels a texture may have.
    virtual std::uint32_t max_side() = 0;
};

namespace detail {
struct TextureSlot;
}

class TextureHandle {
public:
    TextureHandle() = default;
    explicit TextureHandle(std::shared_ptr<detail::TextureSlot> slot) : slot_(std::move(slot)) {}

    bool valid() const { return slot_ != nullptr; }
    ImTextureID id() const;
    // Size in pixels of the picture last loaded.
    ImVec2 size() const;
    const std::string& name() const;
    // Replaces the pixels in place (the size may change); the id stays.
    void set(PixelView image);
    // Replaces only the rectangle at (x, y) of the image's size, which lies
    // inside the texture: a small change need not send the whole picture.
    void set_area(std::uint32_t x, std::uint32_t y, PixelView image);
    // Replaces the pixels with a drawing (TextureBackend::draw), or with
    // `over` draws on top of what the texture holds. Its rows run from the
    // bottom up: show it with uv (0, 1) at the top left and (1, 0) at the bottom right.
    bool draw(ImDrawData& data, bool over = false);

private:
    std::shared_ptr<detail::TextureSlot> slot_;
};

class Textures {
public:
    explicit Textures(std::shared_ptr<TextureBackend> backend) : backend_(std::move(backend)) {}

    TextureHandle load(std::string name, PixelView image, TextureOptions options = {});
    // An empty texture to draw into (TextureHandle::draw).
    TextureHandle target(std::string name) { return load(std::move(name), PixelView{}); }
    // The largest side in pixels a texture may have; bigger pictures are cut into tiles.
    std::uint32_t max_side() { return backend_->max_side(); }

private:
    std::shared_ptr<TextureBackend> backend_;
};

}  // namespace kivo::shell
