/*
 * Fits the H.264 decoder to the picture decoder interface and passes VideoDecoder's calls on to
 * its State, which does the decoding for MP4 and GIF. Decoders come from a factory, so that State
 * can replace one after a failure. The fit and the kept pictures are therefore held in State as
 * well as given to the running decoder. Two helpers read MP4 samples: one looks for an IDR
 * picture, the other rewrites a sample as Annex B.
 */
#include "player/video_decoder.hpp"

#include "h264/decoder.hpp"
#include "h264/nal.hpp"
#include "player/gif_video.hpp"
#include "player/video_decoder_state.hpp"

namespace kivo::player {
namespace {

class H264PictureDecoder final : public PictureDecoder {
public:
    explicit H264PictureDecoder(h264::H264Decoder decoder) : decoder_(std::move(decoder)) {}
    Result<std::optional<RgbaImage>> push_sample(std::span<const std::uint8_t> access_unit,
                                                 bool want_picture) override {
        return decoder_.push_sample(access_unit, want_picture);
    }
    bool drained() const override { return decoder_.drained(); }
    std::optional<std::string> unsupported() const override { return decoder_.unsupported(); }
    void fit_pictures(resize::Size box) override { decoder_.fit_pictures(box); }
    void use_kept_pictures(std::shared_ptr<KeptPictures> pictures) override {
        decoder_.use_kept_pictures(std::move(pictures));
    }
    void expect_units_up_to(std::size_t bytes) override { decoder_.expect_units_up_to(bytes); }
    Result<std::optional<RgbaImage>> picture_again() override { return decoder_.picture_again(); }

private:
    h264::H264Decoder decoder_;
};

}  // namespace

PictureDecoderFactory h264_picture_decoders(h264::DecodePace pace) {
    return [pace](std::uint32_t width, std::uint32_t height) -> Result<std::unique_ptr<PictureDecoder>> {
        auto decoder = h264::H264Decoder::create(width, height, pace);
        if (!decoder) return fail(std::move(decoder.error()));
        return std::make_unique<H264PictureDecoder>(std::move(*decoder));
    };
}

// Looks at the units themselves, because a sample the file marks as a keyframe may hold no IDR
// picture, and decoding must start at one that does.
bool holds_idr(std::span<const std::uint8_t> sample) {
    for (h264::NalUnit unit : h264::split_length_prefixed(sample, 4))
        if (h264::nal_type(unit) == h264::kIdrSlice) return true;
    return false;
}

void access_unit_of(std::span<const std::uint8_t> sample, std::span<const std::uint8_t> prefix,
                    std::vector<std::uint8_t>& out) {
    // Clearing keeps the capacity, so a buffer used again for each sample seldom allocates.
    out.clear();
    // Each unit trades its 4-byte length for a 4-byte start code: the sample's size is enough.
    out.reserve(prefix.size() + sample.size());
    // Parameter sets go ahead of the slices that refer to them.
    out.insert(out.end(), prefix.begin(), prefix.end());
    for (h264::NalUnit unit : h264::split_length_prefixed(sample, 4)) h264::append_annex_b(out, unit);
}

VideoDecoder::VideoDecoder() : VideoDecoder(h264_picture_decoders()) {}

VideoDecoder::VideoDecoder(PictureDecoderFactory make_decoder) : state_(std::make_unique<State>()) {
    state_->make_decoder = std::move(make_decoder);
}

// Defaulted here, where State is complete: deleting it through the unique_ptr needs its full type.
VideoDecoder::VideoDecoder(VideoDecoder&&) noexcept = default;
VideoDecoder& VideoDecoder::operator=(VideoDecoder&&) noexcept = default;
VideoDecoder::~VideoDecoder() = default;

Result<std::optional<RgbaImage>> VideoDecoder::decode_frame(VideoSource& source, std::size_t k) {
    if (const Mp4Video* mp4 = source.mp4()) return state_->decode_mp4(*mp4, k);
    return state_->decode_gif(*source.gif(), k);
}

void VideoDecoder::fit_pictures(resize::Size box) {
    // Stored for decoders made later; one already running is told at once.
    state_->fit = box;
    if (state_->decoder) state_->decoder->pictures->fit_pictures(box);
}

void VideoDecoder::use_kept_pictures(std::shared_ptr<KeptPictures> pictures) {
    state_->kept_pictures = pictures;
    if (state_->decoder) state_->decoder->pictures->use_kept_pictures(std::move(pictures));
}

Result<std::optional<RgbaImage>> VideoDecoder::picture_again() {
    // Nothing decoded yet, or the decoder was dropped after a failed push: an empty result, not an
    // error.
    if (!state_->decoder) return std::optional<RgbaImage>();
    return state_->decoder->pictures->picture_again();
}

void VideoDecoder::reset() {
    // Set aside before the whole state is overwritten; without the factory no decoder could be
    // made again.
    PictureDecoderFactory make_decoder = std::move(state_->make_decoder);
    const resize::Size fit = state_->fit;
    std::shared_ptr<KeptPictures> kept_pictures = std::move(state_->kept_pictures);
    *state_ = State{};
    state_->make_decoder = std::move(make_decoder);
    state_->fit = fit;
    state_->kept_pictures = std::move(kept_pictures);
}

}  // namespace kivo::player
