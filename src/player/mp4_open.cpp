// Which reader a file goes to, and the MP4 one from a path. Kept apart from
// `VideoSource::open` so that a program using only MP4s needs no GIF code.

#include <algorithm>
#include <cctype>

#include "player/video_source.hpp"

namespace kivo::player {

bool opens_as_gif(const std::filesystem::path& path) {
    const std::string name = path.filename().string();
    const auto dot = name.rfind('.');
    if (name == ".." || dot == std::string::npos || dot == 0) return false;
    std::string extension = name.substr(dot + 1);
    std::ranges::transform(extension, extension.begin(), [](unsigned char c) { return char(std::tolower(c)); });
    return extension == "gif";
}

Result<Mp4Video> open_mp4_video(const std::filesystem::path& path) {
    auto file = FileSource::open(path);
    if (!file) return fail(file.error());
    return Mp4Video::open(std::move(*file));
}

}  // namespace kivo::player
