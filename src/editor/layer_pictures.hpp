#pragma once
// The pixels the canvas shows a placed picture from. A picture placed as a
// mark may be far larger than the canvas ever shows it: its texture is one
// copy shrunk to the size the mark covers on the picture (the canvas at 100 %)
// and to a bounded size, made where the picture is decoded (on the opening
// worker), so that the frame taking the opened picture only sends that copy
// to the graphics card.

#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <vector>

#include "core/image.hpp"
#include "editor/model/annotation.hpp"

namespace kivo::editor {

// The largest side and the most pixels of a placed picture's texture.
inline constexpr std::uint32_t kLayerPictureSide = 8192;
inline constexpr std::uint64_t kLayerPicturePixels = std::uint64_t(4) * 3840 * 2160;

// The picture as its texture shows it: shrunk with its proportions (never
// enlarged) to fit `width` x `height` (a mark's size, rounded up), the side
// and the pixels above; in the canvas's texture form (editor/texture_bands.hpp).
RgbaImage layer_pixels(const RgbaImage& picture, float width, float height);

// Makes the pixels of each picture the marks place, for the largest mark
// showing it, and keeps them until the canvas takes them or their picture is
// gone. Any thread may call these.
void make_layer_pictures(const std::vector<model::Annotation>& marks);
// The pixels made for `picture`, given once; none when none were made.
std::optional<RgbaImage> take_layer_picture(const std::shared_ptr<const RgbaImage>& picture);
// The pixels kept and not yet taken, for tests.
std::size_t kept_layer_pictures();

}  // namespace kivo::editor
