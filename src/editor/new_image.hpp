#pragma once
// The size and background of a new blank picture, as the image-size dialog
// edits them, and the rules of its fields.

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <utility>

namespace kivo::editor {

enum class CanvasBackground : std::uint8_t { White = 0, Transparent = 1, Dark = 2 };

inline constexpr std::uint32_t kMinNewSide = 16;
inline constexpr std::uint32_t kMaxNewSide = 8000;

struct NewImageSettings {
    std::optional<std::pair<std::uint32_t, std::uint32_t>> ratio;  // present: the kept proportions
    std::uint32_t width = 1280;
    std::uint32_t height = 800;
    CanvasBackground background = CanvasBackground::White;
};

struct SizePreset {
    std::string_view name;
    std::uint32_t width, height;
};
inline constexpr std::array<SizePreset, 4> kSizePresets = {
    {{"Laptop", 1280, 800}, {"Full HD", 1920, 1080}, {"Square", 1080, 1080}, {"Small", 800, 600}}};

// A preset row was clicked: its size, and its proportions when the lock is on.
void choose_preset(NewImageSettings& s, const SizePreset& preset);
// The lock was clicked: on or off, keeping the sides shown now.
void toggle_ratio(NewImageSettings& s);
// After a side changed in a frame: the other follows the kept ratio (the
// width's change wins), rounded and clamped to the limits.
void keep_ratio(NewImageSettings& s, bool width_changed, bool height_changed);
// The picture on the clipboard sets the size when the New menu opens.
void size_from_clipboard(NewImageSettings& s, std::uint32_t w, std::uint32_t h);

// While typing: the digits of the text when they make an allowed size.
std::optional<std::uint32_t> typed_side(std::string_view text);
// On leaving the field: the text read as a number (else `current`), clamped.
std::uint32_t left_side(std::string_view text, std::uint32_t current);
// The typed text with everything but ASCII digits removed.
std::string digits_only(std::string_view text);

}  // namespace kivo::editor
