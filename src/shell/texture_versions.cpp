/*
 * One counter serves all textures, so a reused name gets a number no earlier texture had.
 */
#include "shell/texture_versions.hpp"

#include <unordered_map>

namespace kivo::shell {

namespace {

struct Versions {
    std::uint64_t last = 0;
    std::unordered_map<std::uintptr_t, std::uint64_t> of;
};

Versions& versions() {
    static Versions kept;
    return kept;
}

}  // namespace

void texture_changed(std::uintptr_t texture) {
    Versions& v = versions();
    v.of[texture] = ++v.last;
}

std::uint64_t texture_version(std::uintptr_t texture) {
    // A lookup with find() adds no entry for a texture that was never changed.
    const Versions& v = versions();
    const auto it = v.of.find(texture);
    return it == v.of.end() ? 0 : it->second;
}

}  // namespace kivo::shell
