/*
 * The pool only keeps names and never frees a texture itself: what keep(), expired() and
 * take_all() return is the caller's to free.
 */
#include "shell/texture_pool.hpp"

#include <algorithm>

namespace kivo::shell {

std::vector<std::uintptr_t> TexturePool::keep(std::uintptr_t texture, const TextureShape& shape, Clock::time_point now) {
    // A 1024 × 256 texture is exactly 1 MiB and is kept; a 512 × 256 one is handed straight back.
    if (shape.bytes() < kMinBytes) return {texture};
    kept_.push_back({texture, shape, now});
    std::vector<std::uintptr_t> freed;
    while (kept_.size() > kMost) {
        freed.push_back(kept_.front().texture);
        kept_.erase(kept_.begin());
    }
    return freed;
}

std::optional<std::uintptr_t> TexturePool::take(const TextureShape& shape) {
    // The most recently kept of the shape.
    const auto found = std::find_if(kept_.rbegin(), kept_.rend(), [&](const Kept& k) { return k.shape == shape; });
    if (found == kept_.rend()) return std::nullopt;
    const std::uintptr_t texture = found->texture;
    // base() of a reverse iterator points one element past the one found, so the iterator is
    // advanced first to erase the right one.
    kept_.erase(std::next(found).base());
    return texture;
}

std::vector<std::uintptr_t> TexturePool::expired(Clock::time_point now) {
    std::vector<std::uintptr_t> freed;
    std::erase_if(kept_, [&](const Kept& k) {
        // A texture kept for exactly kKeepFor already counts as expired.
        if (now - k.since < kKeepFor) return false;
        freed.push_back(k.texture);
        return true;
    });
    return freed;
}

std::vector<std::uintptr_t> TexturePool::take_all() {
    std::vector<std::uintptr_t> freed;
    for (const Kept& k : kept_) freed.push_back(k.texture);
    kept_.clear();
    return freed;
}

}  // namespace kivo::shell
