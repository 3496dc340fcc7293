#pragma once
// What a capture file is, told by its extension alone.

#include <filesystem>
#include <optional>

namespace kivo::library {

enum class ItemKind { Image, Video, Guide };

// Image for png, jpg, jpeg, gif, bmp, webp; Video for mp4, mov; Guide for html
// (ignoring ASCII case); none otherwise. Looks at the name only.
std::optional<ItemKind> item_kind_from_path(const std::filesystem::path& path);

}  // namespace kivo::library
