/*
 * Opens a path through either the GIF or the MP4 opener, whose error is passed on, and reads frame
 * times from whichever video the variant holds.
 */
#include "player/video_source.hpp"

namespace kivo::player {

Result<VideoSource> VideoSource::open(const std::filesystem::path& path, GifLoad load) {
    if (opens_as_gif(path)) {
        auto gif = open_gif_video(path, load);
        if (!gif) return fail(gif.error());
        return VideoSource(std::move(*gif));
    }
    auto mp4 = open_mp4_video(path);
    if (!mp4) return fail(mp4.error());
    return VideoSource(std::move(*mp4));
}

double VideoSource::time_at(std::size_t i) const {
    if (const Mp4Video* video = mp4()) return i < video->frames.size() ? video->frames[i].time : 0.0;
    // Past the MP4 return this finds the GIF pointer, which may be null.
    const auto& gif = std::get<std::shared_ptr<GifVideo>>(video_);
    return gif ? gif_time_at(*gif, i) : 0.0;
}

}  // namespace kivo::player
