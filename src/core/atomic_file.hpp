#pragma once
// Files that must never be half-written: written to a temporary sibling,
// flushed, then renamed over the final name.

#include <filesystem>
#include <optional>
#include <span>
#include <string_view>

#include "core/error.hpp"

namespace kivo {

// Writes `bytes` to `tmp` (default: "{path}.tmp") and renames it to `path`.
Result<void> write_file_atomic(const std::filesystem::path& path, std::span<const std::byte> bytes,
                               std::optional<std::filesystem::path> tmp = std::nullopt);
Result<void> write_file_atomic(const std::filesystem::path& path, std::string_view text,
                               std::optional<std::filesystem::path> tmp = std::nullopt);

Result<std::string> read_file(const std::filesystem::path& path);

}  // namespace kivo
