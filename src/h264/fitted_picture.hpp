#pragma once
// A decoded 4:2:0 picture turned into RGBA at the size it is shown. When it
// is shown smaller, its planes are shrunk first (luma to the shown size, each
// chroma plane straight to it too) and only the small picture is converted:
// a fraction of converting every decoded pixel and shrinking the RGBA after.
// The conversion is linear up to its final clamp, so both orders give the
// same picture within rounding, apart from colours out of range.

#include <cstdint>

#include "core/image.hpp"
#include "core/kept_buffers.hpp"
#include "h264/yuv.hpp"
#include "resize/resize.hpp"

namespace kivo::h264 {

class FittedPicture {
public:
    // Writes the width x height picture of `planes` into `out` at `size`,
    // which is no larger than the picture. Every pixel of `out` is written;
    // its buffer is reused when it has the room, as are the planes kept here.
    void convert(const Yuv420Planes& planes, std::uint32_t width, std::uint32_t height, resize::Size size,
                 RgbaImage& out);

private:
    bool shrink_planes(const Yuv420Planes& planes, std::uint32_t width, std::uint32_t height, resize::Size size);

    resize::Resampler luma_, chroma_;
    resize::Size chroma_size_;  // the chroma planes' shrunk size: the shown size, or a little more
    KeptBytes y_, cb_, cr_;
};

}  // namespace kivo::h264
