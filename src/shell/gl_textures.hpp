#pragma once
// Textures in the shared OpenGL group of the shell's windows. Internal.

#include <map>
#include <mutex>
#include <vector>

#include "shell/texture_pool.hpp"
#include "shell/textures.hpp"

namespace kivo::shell {

class GlTextures final : public TextureBackend {
public:
    std::uintptr_t create(PixelView image, const TextureOptions& options) override;
    void update(std::uintptr_t texture, PixelView image) override;
    void update_area(std::uintptr_t texture, std::uint32_t x, std::uint32_t y, PixelView image) override;
    bool draw(std::uintptr_t texture, ImDrawData& data, bool over) override;
    void destroy(std::uintptr_t texture) override;
    // GL_MAX_TEXTURE_SIZE, asked once a context is current.
    std::uint32_t max_side() override;

    // Frees what was dropped since, or keeps it for the next texture of its
    // shape (see TexturePool); a GL context of the group must be current.
    void free_dropped();
    // Frees the kept textures too.
    void free_all();

private:
    std::uintptr_t reuse(std::uintptr_t texture, PixelView image);
    void remember(std::uintptr_t texture, PixelView image);
    void free(const std::vector<std::uintptr_t>& textures);

    std::mutex mutex_;
    std::vector<std::uintptr_t> dropped_;
    std::uint32_t max_side_ = 0;
    // UI thread only: the shape of every live texture, and those kept.
    std::map<std::uintptr_t, TextureShape> shapes_;
    TexturePool pool_;
};

}  // namespace kivo::shell
