#pragma once
// The still-picture formats that can be written, found by file extension.
// One table serves every place that saves a picture under a name the user
// chose.

#include <cstdint>
#include <filesystem>
#include <span>
#include <string_view>
#include <vector>

#include "core/error.hpp"
#include "core/image.hpp"

namespace kivo {

using PictureEncoder = Result<std::vector<std::uint8_t>> (*)(const RgbaImage&);

struct PictureWriter {
    std::string_view extension;  // lower case, without the dot
    std::string_view format;     // the format's name, for messages
    PictureEncoder encode;       // the format's default settings
};

std::span<const PictureWriter> picture_writers();

// `extension` without the dot, in any case; nullptr when no format has it.
const PictureWriter* picture_writer_for_extension(std::string_view extension);

// The writer that the path's extension names, or an error saying why there is none.
Result<const PictureWriter*> picture_writer_for_path(const std::filesystem::path& path);

// Encodes `image` in the format that the path's extension names.
Result<std::vector<std::uint8_t>> encode_picture_for_path(const RgbaImage& image, const std::filesystem::path& path);

}  // namespace kivo
