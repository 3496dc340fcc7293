#pragma once
// Frame k of a video as an RGBA picture, asked for in any order: the next
// frame costs one pushed sample, a jump starts again at the nearest true
// keyframe, and what the decoder learns about the file (where its real
// keyframes are, which samples broke it) is kept for later requests. A GIF's
// frames are composited on a canvas from the nearest checkpoint.
//
// Each user owns its own VideoDecoder and uses it from one thread.

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <span>
#include <string>

#include "core/error.hpp"
#include "core/image.hpp"
#include "core/kept_buffers.hpp"
#include "h264/decoder.hpp"
#include "player/video_source.hpp"
#include "resize/resize.hpp"

namespace kivo::player {

// What the video decoder pushes access units (Annex B) into: the H.264
// decoder, or a test's stand-in. With `want_picture` the result is this
// unit's picture, draining the decoder when it holds it back (which sets
// `drained` until the next push); without it nothing is returned.
class PictureDecoder {
public:
    virtual ~PictureDecoder() = default;
    virtual Result<std::optional<RgbaImage>> push_sample(std::span<const std::uint8_t> access_unit,
                                                         bool want_picture) = 0;
    virtual bool drained() const = 0;
    // Why the stream cannot be shown at all, once a picture said so.
    virtual std::optional<std::string> unsupported() const { return std::nullopt; }
    // Pictures that come out from now on are shrunk to fit inside `box`
    // (0 x 0: their own size). A decoder that cannot leaves them whole.
    virtual void fit_pictures(resize::Size box) { (void)box; }
    // Pictures are written into storage taken from `pictures` from now on
    // (none: new storage); a decoder that cannot makes its own.
    virtual void use_kept_pictures(std::shared_ptr<KeptPictures> pictures) { (void)pictures; }
    // Units of up to `bytes` will come: a decoder that keeps a buffer for
    // them makes it that large now.
    virtual void expect_units_up_to(std::size_t bytes) { (void)bytes; }
    // The picture the last push returned, again at the current fit; none
    // when the decoder no longer has it (or never keeps it).
    virtual Result<std::optional<RgbaImage>> picture_again() { return std::optional<RgbaImage>(); }
};

using PictureDecoderFactory =
    std::function<Result<std::unique_ptr<PictureDecoder>>(std::uint32_t width, std::uint32_t height)>;

// Makes decoders on the H.264 library, for pictures wanted at `pace`.
PictureDecoderFactory h264_picture_decoders(h264::DecodePace pace = h264::DecodePace::Fastest);

class VideoDecoder {
public:
    VideoDecoder();  // on the H.264 library
    explicit VideoDecoder(PictureDecoderFactory make_decoder);
    VideoDecoder(VideoDecoder&&) noexcept;
    VideoDecoder& operator=(VideoDecoder&&) noexcept;
    ~VideoDecoder();

    // The picture of frame k (an index into the MP4's frame table or the
    // GIF's frame list); nothing when no picture came out for it.
    Result<std::optional<RgbaImage>> decode_frame(VideoSource& source, std::size_t k);

    // An MP4's pictures come out shrunk to fit inside `box` from now on
    // (0 x 0: their own size), shrunk before their colours are converted; a
    // GIF's stay whole.
    void fit_pictures(resize::Size box);

    // An MP4's pictures are written into storage taken from `pictures` from
    // now on (none: new storage); a GIF's are made afresh.
    void use_kept_pictures(std::shared_ptr<KeptPictures> pictures);

    // The picture the last decode_frame returned, again at the current fit,
    // without decoding; none when the decoder does not have it any more.
    Result<std::optional<RgbaImage>> picture_again();

    // Forgets everything, as a new one (after a decode crashed), but the fit
    // and the kept pictures.
    void reset();

private:
    struct State;
    std::unique_ptr<State> state_;
};

}  // namespace kivo::player
