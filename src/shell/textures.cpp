/*
 * Handles share a slot that owns one backend texture, and calls on a handle are passed to the
 * backend through the slot. The slot refers to the backend weakly, so handles may outlive it:
 * their calls then reach no texture, and the destructor has nothing to destroy.
 */
#include "shell/textures.hpp"

#include <cmath>

#include "core/fatal.hpp"

namespace kivo::shell {

namespace detail {

struct TextureSlot {
    std::weak_ptr<TextureBackend> backend;
    std::uintptr_t texture = 0;
    std::string name;
    ImVec2 size;

    ~TextureSlot() {
        if (auto b = backend.lock()) b->destroy(texture);
    }
};

}  // namespace detail

ImTextureID TextureHandle::id() const {
    return slot_ ? reinterpret_cast<ImTextureID>(slot_->texture) : ImTextureID{};
}

ImVec2 TextureHandle::size() const { return slot_ ? slot_->size : ImVec2{}; }

const std::string& TextureHandle::name() const {
    // The function returns a reference, so an empty handle needs a string that outlives the call.
    static const std::string none;
    return slot_ ? slot_->name : none;
}

void TextureHandle::set(PixelView image) {
    KIVO_CHECK(slot_, "updating an empty texture handle");
    if (auto b = slot_->backend.lock()) b->update(slot_->texture, image);
    slot_->size = ImVec2(float(image.width), float(image.height));
}

void TextureHandle::set_area(std::uint32_t x, std::uint32_t y, PixelView image) {
    KIVO_CHECK(slot_, "updating an empty texture handle");
    // Touching the edge is allowed: in a texture 64 wide, an image 16 wide fits at x = 48, since
    // 48 + 16 = 64.
    KIVO_CHECK(float(x) + float(image.width) <= slot_->size.x && float(y) + float(image.height) <= slot_->size.y,
               "texture area outside the texture");
    if (image.empty()) return;
    if (auto b = slot_->backend.lock()) b->update_area(slot_->texture, x, y, image);
}

bool TextureHandle::draw(ImDrawData& data, bool over) {
    KIVO_CHECK(slot_, "drawing into an empty texture handle");
    auto b = slot_->backend.lock();
    if (!b || !b->draw(slot_->texture, data, over)) return false;
    // The size changes only after a successful draw, and part pixels are dropped: 801 points at a
    // scale of 1.25 are 1001.25, stored as 1001.
    slot_->size = ImVec2(std::floor(data.DisplaySize.x * data.FramebufferScale.x),
                         std::floor(data.DisplaySize.y * data.FramebufferScale.y));
    return true;
}

TextureHandle Textures::load(std::string name, PixelView image, TextureOptions options) {
    auto slot = std::make_shared<detail::TextureSlot>();
    slot->backend = backend_;
    slot->texture = backend_->create(image, options);
    slot->name = std::move(name);
    slot->size = ImVec2(float(image.width), float(image.height));
    return TextureHandle(std::move(slot));
}

}  // namespace kivo::shell
