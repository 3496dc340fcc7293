#pragma once
// What the top bar's picture menus do: resize and quarter turns of the whole
// picture with its marks, and exporting a finished copy in another format.

#include <array>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

#include "core/error.hpp"
#include "editor/editor.hpp"

namespace kivo::editor {

// ---- resize
struct ResizeRow {
    std::string_view title;
    float factor;
};
inline constexpr std::array<ResizeRow, 4> kResizeRows = {{{"50%", 0.5f}, {"75%", 0.75f}, {"150%", 1.5f}, {"200%", 2.0f}}};

struct ResizeSize {
    std::uint32_t w = 0, h = 0;  // at least 1 each
    bool allowed = false;        // within the canvas limit
};
ResizeSize resize_size(std::uint32_t w, std::uint32_t h, float factor);
// The resize of the picture on screen by `factor`; none when the size is over
// the limit. It lands as one undo step with the notice "Resized to {} × {} px".
std::optional<PictureChange> resize_change(const Editor& e, float factor);
// Both halves of a change on this thread.
std::optional<Notice> change_now(Editor& e, const PictureChange& change);
// One undo step; none (and nothing changed) when the size is over the limit.
std::optional<Notice> resize_image(Editor& e, float factor);

// ---- quarter turns
// The picture's pixels move, the marks follow their content; one undo step.
PictureChange rotate_change(bool clockwise);
void rotate_image(Editor& e, bool clockwise);

// ---- export
struct ExportFormat {
    std::string_view title, description, filter_name, extension;
};
inline constexpr std::array<ExportFormat, 6> kExportFormats = {{
    {"PNG", "Sharp, lossless, keeps transparency", "PNG", "png"},
    {"JPEG", "Smallest files, good for photos", "JPEG", "jpg"},
    {"PDF", "One-page document", "PDF", "pdf"},
    {"WebP", "Lossless, small, for the web", "WebP", "webp"},
    {"TIFF", "Lossless, for print & archives", "TIFF", "tiff"},
    {"BMP", "Uncompressed bitmap", "BMP", "bmp"},
}};

// "team.notes.final.jpg" for ".../team.notes.final.png"; "capture.<ext>"
// for a path without a file name.
std::string suggested_export_name(const std::filesystem::path& picture, std::string_view extension);
// The chosen path, with the extension added when it has none.
std::filesystem::path with_extension_if_missing(std::filesystem::path chosen, std::string_view extension);
// Renders the picture with its marks and effects and writes it through a
// temporary sibling that replaces the file only once it is complete.
Result<void> export_picture(const Editor& e, const std::filesystem::path& path);
// Exports: "Exported {name}", or "Export failed: {e}" with the error's own text.
Notice export_notice(const Editor& e, const std::filesystem::path& path);

}  // namespace kivo::editor
