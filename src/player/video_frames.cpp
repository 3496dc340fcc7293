// The frames the player plays are the video's own: times from the MP4's frame
// table or the GIF's frame list, pictures from a decoder owned with the source.

#include <mutex>

#include "player/gif_video.hpp"
#include "player/playback.hpp"
#include "player/video_decoder.hpp"

namespace kivo::player {

namespace {

class VideoFrames final : public PlaybackFrames {
public:
    explicit VideoFrames(VideoSource source) : source_(std::move(source)) {}

    std::size_t count() override {
        if (const Mp4Video* mp4 = source_.mp4()) return mp4->frames.size();
        GifFrameList& list = *source_.gif()->list;
        std::lock_guard lock(list.mutex);
        return list.frames.size();
    }

    bool complete() override {
        if (source_.mp4()) return true;
        GifFrameList& list = *source_.gif()->list;
        std::lock_guard lock(list.mutex);
        return list.done;
    }

    double length() override {
        if (const Mp4Video* mp4 = source_.mp4()) return mp4->duration;
        GifFrameList& list = *source_.gif()->list;
        std::lock_guard lock(list.mutex);
        return list.duration;
    }

    double time(std::size_t j) override { return source_.time_at(j); }

    Result<std::optional<RgbaImage>> decode(std::size_t i) override { return decoder_.decode_frame(source_, i); }

    void reset_decoder() override { decoder_.reset(); }

    void fit_pictures(std::uint32_t width, std::uint32_t height) override { decoder_.fit_pictures({width, height}); }

    Result<std::optional<RgbaImage>> picture_again() override { return decoder_.picture_again(); }

    void use_kept_pictures(std::shared_ptr<KeptPictures> pictures) override {
        decoder_.use_kept_pictures(std::move(pictures));
    }

private:
    VideoSource source_;
    // Played at the video's pace: only as many decoding threads as keep up.
    VideoDecoder decoder_{h264_picture_decoders(h264::DecodePace::RealTime)};
};

}  // namespace

std::unique_ptr<PlaybackFrames> video_frames(VideoSource source) {
    return std::make_unique<VideoFrames>(std::move(source));
}

}  // namespace kivo::player
