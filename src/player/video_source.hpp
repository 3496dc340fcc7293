#pragma once
// An opened video that the player, the export and the library's previews read
// frames from: an MP4 (by its frame table) or a GIF (by its frame list).
// Which one is chosen by the file name alone.

#include <cstdint>
#include <filesystem>
#include <memory>
#include <variant>

#include "core/error.hpp"
#include "player/gif_load.hpp"
#include "player/mp4_video.hpp"

namespace kivo::player {

struct GifVideo;  // player/gif_video.hpp

// True when the file name's extension is "gif" in any case; a name whose only
// dot is its first character has no extension.
bool opens_as_gif(const std::filesystem::path& path);

class VideoSource {
public:
    explicit VideoSource(Mp4Video mp4) : video_(std::move(mp4)) {}
    explicit VideoSource(std::shared_ptr<GifVideo> gif) : video_(std::move(gif)) {}

    static Result<VideoSource> open(const std::filesystem::path& path, GifLoad load);

    // Start of frame i in seconds; 0.0 when there is no such frame.
    double time_at(std::size_t i) const;

    Mp4Video* mp4() { return std::get_if<Mp4Video>(&video_); }
    const Mp4Video* mp4() const { return std::get_if<Mp4Video>(&video_); }
    GifVideo* gif() {
        auto* g = std::get_if<std::shared_ptr<GifVideo>>(&video_);
        return g ? g->get() : nullptr;
    }

private:
    // Held by pointer so this header does not need the GIF side's types.
    std::variant<Mp4Video, std::shared_ptr<GifVideo>> video_;
};

// The GIF branch of `VideoSource::open` and its frame times (player/gif_video.hpp).
Result<std::shared_ptr<GifVideo>> open_gif_video(const std::filesystem::path& path, GifLoad load);
double gif_time_at(const GifVideo& gif, std::size_t i);

// The MP4 branch of `VideoSource::open`.
Result<Mp4Video> open_mp4_video(const std::filesystem::path& path);

}  // namespace kivo::player
