/*
 * Looks labels up by enum value, so their order must follow CaptureKind; a value out of range gets
 * the first label.
 */
#include "capture/capture_kind.hpp"

#include <array>

namespace kivo::capture {

std::string_view kind_label(CaptureKind kind) {
    static constexpr std::array<std::string_view, 6> labels = {
        "Image capture", "Video recording", "Scrolling capture", "Guide", "Grab text", "Pick a color"};
    const auto index = std::size_t(kind);
    return index < labels.size() ? labels[index] : labels[0];
}

}  // namespace kivo::capture
