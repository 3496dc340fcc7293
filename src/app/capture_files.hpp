#pragma once
// The extension of pictures stored in the capture folder, shared by captures,
// imports and new canvases.

#include <string_view>

#include "config/settings.hpp"

namespace kivo::app {

inline std::string_view picture_extension(const config::Settings& settings) {
    return settings.image_format == config::ImageFormat::Jpeg ? "jpg" : "png";
}

}  // namespace kivo::app
