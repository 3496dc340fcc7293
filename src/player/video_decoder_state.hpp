#pragma once
// What a VideoDecoder keeps between requests, shared by its MP4 and GIF halves.

#include <cstdint>
#include <memory>
#include <optional>
#include <set>
#include <span>
#include <vector>

#include "player/gif_canvas.hpp"
#include "player/video_decoder.hpp"

namespace kivo::player {

struct GifVideo;

// The last true keyframe at or before `upto` is `found` (none: there is none).
struct KeyframeMemo {
    std::size_t upto = 0;
    std::optional<std::size_t> found;
};

// Samples flagged as keyframes that turned out to hold no IDR picture, so no
// search reads them again. Grows one 64-bit word at a time.
class SampleBits {
public:
    bool test(std::size_t i) const { return i / 64 < words_.size() && (words_[i / 64] >> (i % 64) & 1) != 0; }
    void set(std::size_t i) {
        if (i / 64 >= words_.size()) words_.resize(i / 64 + 1, 0);
        words_[i / 64] |= std::uint64_t(1) << (i % 64);
    }

private:
    std::vector<std::uint64_t> words_;
};

// The running picture decoder with what it takes to start it again mid-group
// after a drain: the parameter sets, and where the group pushed since the
// last IDR starts. Its samples are read again from the file rather than kept:
// a drain comes only with pictures held back, and keeping every unit of
// every group for it would copy each one into memory that playing touches
// afresh until a group's worth is made.
struct RunningDecoder {
    std::unique_ptr<PictureDecoder> pictures;
    std::vector<std::uint8_t> parameter_sets;  // 00 00 00 01 SPS 00 00 00 01 PPS
    std::optional<std::size_t> group_start;    // the group's first sample pushed; none before one is
    bool group_with_sets = false;              // whether that one had the parameter sets in front
    // The bytes the group's units took when pushed; past the limit a drain
    // inside the group is not replayed, however the group is kept.
    std::uint64_t group_bytes = 0;
    bool group_too_long = false;

    // At a sample that holds an IDR.
    void start_group();
    // After an access unit of `bytes` was pushed.
    void count_pushed(std::size_t bytes);
};

// A drain inside a group whose units took more than this fails.
inline constexpr std::uint64_t kMaxReplayBytes = 64ull << 20;

struct GifCanvasState {
    GifCanvas canvas;
    std::optional<std::size_t> canvas_frame;  // none: nothing drawn yet
};

struct VideoDecoder::State {
    PictureDecoderFactory make_decoder;
    resize::Size fit;  // handed to every picture decoder made
    std::shared_ptr<KeptPictures> kept_pictures;  // so is this

    // MP4
    std::optional<std::size_t> last_fed;  // the last sample pushed into `decoder`
    std::optional<std::size_t> loaded;    // which sample `sample` holds
    std::optional<KeyframeMemo> keyframe_memo;
    SampleBits non_idr_keyframes;
    std::vector<std::uint8_t> sample;
    std::vector<std::uint8_t> unit;  // the sample's access unit
    std::vector<std::uint8_t> replayed;  // a sample of the group read again
    std::optional<std::size_t> replayed_loaded;
    std::optional<RunningDecoder> decoder;
    std::set<std::size_t> damaged;  // samples at which a fresh decoder failed
    // Why no frame of the video can be shown: said for every frame, never
    // taken for damage, and no frame is decoded again to learn it.
    std::optional<std::string> unsupported;

    // GIF
    std::optional<GifCanvasState> gif_canvas;

    Result<std::optional<RgbaImage>> decode_mp4(const Mp4Video& video, std::size_t k);
    Result<std::optional<RgbaImage>> decode_gif(const GifVideo& video, std::size_t k);

private:
    Result<std::optional<std::size_t>> find_keyframe(const Mp4Video& video, std::size_t k);
    Result<std::optional<std::size_t>> scan_keyframes(const Mp4Video& video, std::size_t from, std::size_t down_to);
    Result<void> create_decoder(const Mp4Video& video);
    Result<std::optional<RgbaImage>> feed_range(const Mp4Video& video, std::size_t a, std::size_t b,
                                                bool remember_damage);
    Result<void> replay_group(const Mp4Video& video, RunningDecoder& running, std::size_t before);
    std::unexpected<Error> push_failed(std::size_t i, Error error, bool remember_damage);
};

// Whether a sample (NAL units behind 4-byte lengths) holds a slice of an IDR picture.
bool holds_idr(std::span<const std::uint8_t> sample);

// Writes the Annex B form of a sample into `out`, behind `prefix` when that is given.
void access_unit_of(std::span<const std::uint8_t> sample, std::span<const std::uint8_t> prefix,
                    std::vector<std::uint8_t>& out);

}  // namespace kivo::player
