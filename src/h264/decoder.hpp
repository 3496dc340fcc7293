#pragma once
// The H.264 decoder over libavcodec: one access unit pushed at a time, and the
// RGBA picture of that very unit when the caller asks for it. A decoder lives
// on the thread of its user and is dropped after its first error.

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <span>
#include <vector>

#include "core/error.hpp"
#include "core/image.hpp"
#include "core/kept_buffers.hpp"
#include "resize/resize.hpp"

namespace kivo::h264 {

struct AvDecoder;  // the libavcodec context with its packet and frame

// How fast pictures are wanted: all at once (an export, a preview), or at
// the video's own pace (playback), where threads beyond what keeps up cost
// the processor their waking and handing over for every picture.
enum class DecodePace : std::uint8_t { Fastest, RealTime };

// The slice threads a decoder of `width` x `height` pictures gets at `pace`
// on a processor of `cores`: every core for Fastest; for RealTime one per
// full-HD picture's worth of pixels and one more for a busy or slow
// processor, never more than the cores nor fewer than one.
unsigned decoder_threads(std::uint64_t width, std::uint64_t height, DecodePace pace, unsigned cores);

class H264Decoder {
public:
    // `width` and `height` are the track's size: no decoded picture is shown
    // larger, and the decoder refuses streams much larger than that.
    static Result<H264Decoder> create(std::uint64_t width, std::uint64_t height, DecodePace pace = DecodePace::Fastest);
    H264Decoder(H264Decoder&&) noexcept;
    H264Decoder& operator=(H264Decoder&&) noexcept;
    ~H264Decoder();

    // `access_unit`: one sample in Annex B form. With `want_picture` the result
    // is this unit's picture; when the decoder holds it back, it is drained to
    // get it out, which sets `drained` until the next push. Without it every
    // picture that comes out is dropped and nothing is returned.
    Result<std::optional<RgbaImage>> push_sample(std::span<const std::uint8_t> access_unit, bool want_picture);

    // From now on pictures come out shrunk to fit inside `box` (0 x 0: at
    // their own size), converted from their shrunk planes.
    void fit_pictures(resize::Size box) { box_ = box; }

    // From now on pictures are written into storage taken from `pictures`
    // (none: new storage each time), which their user gives back once done.
    void use_kept_pictures(std::shared_ptr<KeptPictures> pictures) { kept_pictures_ = std::move(pictures); }

    // Units of up to `bytes` will be pushed: room for them is made and
    // written now, so that a larger keyframe later takes no fresh memory.
    void expect_units_up_to(std::size_t bytes);

    // The picture the last push returned, converted again at the current
    // fit: the decoder keeps that frame until a push wants the next one.
    // None when the last push that wanted a picture gave none.
    Result<std::optional<RgbaImage>> picture_again();

    // The last push had to drain, so the decoder has let go of its reference
    // pictures: a unit that is not an IDR needs its group replayed first.
    bool drained() const { return drained_; }

    // Set once a picture came out in a form this program cannot show (4:4:4
    // colour, more than 8 bits): the stream is sound, so it is no damage, and
    // every other picture of it will be the same.
    const std::optional<std::string>& unsupported() const { return unsupported_; }

private:
    H264Decoder() = default;
    Result<void> receive_pictures(bool want_picture, std::int64_t want_pts, std::optional<RgbaImage>& slot);
    Result<RgbaImage> kept_picture();

    std::unique_ptr<AvDecoder> av_;
    std::uint64_t width_ = 0;
    std::uint64_t height_ = 0;
    resize::Size box_;
    std::shared_ptr<KeptPictures> kept_pictures_;
    std::int64_t sample_clock_ = 0;
    bool drained_ = false;
    std::optional<std::string> unsupported_;
};

}  // namespace kivo::h264
