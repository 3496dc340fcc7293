#pragma once
// The clipboard through GTK on the desktop thread: text, pictures (PNG) and
// file lists (text/uri-list and x-special/gnome-copied-files). Pictures read
// from outside are bounded by the decode limit.

#include <cstdint>
#include <filesystem>
#include <optional>
#include <span>
#include <string_view>
#include <vector>

#include "core/error.hpp"
#include "core/image.hpp"

namespace kivo::platform {

Result<void> copy_text(std::string_view text);
Result<void> copy_image(const RgbaImage& image);
Result<void> copy_files(const std::vector<std::filesystem::path>& paths);

// The files on the clipboard, in order; empty when there are none or any
// entry is not a local file.
std::vector<std::filesystem::path> clipboard_files();
// The pictures among those files, in order; the others are skipped.
std::vector<RgbaImage> clipboard_file_images();
// The clipboard's own picture (image/png).
std::optional<RgbaImage> clipboard_bitmap();
// The first copied picture file, else the clipboard's picture.
std::optional<RgbaImage> clipboard_image();
// All copied picture files, else the clipboard's picture, else nothing.
std::vector<RgbaImage> clipboard_images();

// Straight alpha from the GUI toolkit's premultiplied RGBA; 0 × 0 when
// `pixels` holds fewer than width × height pixels.
RgbaImage unpremultiply_rgba(std::uint32_t width, std::uint32_t height, std::span<const std::uint8_t> pixels);

}  // namespace kivo::platform
