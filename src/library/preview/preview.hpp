#pragma once
// The small picture a library tile shows: the capture's source picture (the
// picture itself, a recording's first frame, a guide's first step) cropped to
// 468:300 and scaled down to 468 × 300 at most.

#include <cstdint>
#include <filesystem>
#include <functional>

#include "core/error.hpp"
#include "core/image.hpp"

namespace kivo::library {

inline constexpr std::uint32_t kPreviewWidth = 468;
inline constexpr std::uint32_t kPreviewHeight = 300;

// The part of a W × H picture a preview shows, and whether it is scaled to
// 468 × 300: a wide picture gives its middle at full height, any other its
// top at full width (a tall scrolling capture shows its beginning). Small
// crops keep their size; nothing is enlarged.
struct PreviewCrop {
    std::uint32_t x = 0, y = 0, width = 0, height = 0;
    bool scaled = false;
    bool operator==(const PreviewCrop&) const = default;
};
PreviewCrop preview_crop(std::uint32_t width, std::uint32_t height);

// The preview of a source picture. Straight alpha (the toolkit blends that
// way), with fully transparent pixels all zero so that filtering the texture
// never bleeds their hidden colour.
RgbaImage make_preview(const RgbaImage& source);

// Reads a recording's first frame; supplied by the video code.
using FirstFrameReader = std::function<Result<RgbaImage>(const std::filesystem::path&)>;

// The preview of one capture, by its kind: a picture file decoded, a guide
// page's first step picture from its editable copy, a recording's first frame
// through `first_frame` (an error when there is none).
Result<RgbaImage> load_preview(const std::filesystem::path& path, const FirstFrameReader& first_frame = {});

}  // namespace kivo::library
