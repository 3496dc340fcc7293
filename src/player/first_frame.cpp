/*
 * Fails both when opening or decoding reports an error and when decoding succeeds but yields no
 * picture, so a caller that gets a result can use its image directly.
 */
#include "player/first_frame.hpp"

#include "player/video_decoder.hpp"
#include "player/video_source.hpp"

namespace kivo::player {

Result<RgbaImage> read_first_frame(const std::filesystem::path& path) {
    auto source = VideoSource::open(path, GifLoad::FirstFrame);
    if (!source) return fail(std::move(source.error()));
    VideoDecoder decoder;
    auto picture = decoder.decode_frame(*source, 0);
    if (!picture) return fail(std::move(picture.error()));
    if (!*picture) return fail("could not decode the first frame");
    return std::move(**picture);
}

}  // namespace kivo::player
