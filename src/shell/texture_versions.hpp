#pragma once
// A number for every texture that changes whenever its pixels may have
// (made, filled, updated, drawn into, freed: OpenGL hands a freed texture's
// name to the next one), so that a window can tell whether a texture it
// shows looks as it did when the window last drew it. UI thread only.
// Internal.

#include <cstdint>

namespace kivo::shell {

void texture_changed(std::uintptr_t texture);
// 0 for a texture never changed through the shell.
std::uint64_t texture_version(std::uintptr_t texture);

}  // namespace kivo::shell
