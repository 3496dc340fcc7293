// GIF frames through the video decoder: composited from the nearest
// checkpoint below the frame, or on from the canvas it already holds, with a
// frame that can't be decoded left out of the picture.

#include <algorithm>
#include <numeric>
#include <random>

#include <gtest/gtest.h>

#include "gif_test_files.hpp"
#include "player/video_decoder.hpp"
#include "player/video_source.hpp"
#include "test_support/log_capture.hpp"
#include "test_support/process.hpp"

namespace kivo::player {
namespace {

using test::solid;

constexpr std::uint32_t kMarker = 0xFF090909;  // a checkpoint's canvas that no frame could draw

// What frame k shows at the places each frame draws on: the frame's colour
// letter, M for the marker, T for transparent.
std::string probe(const RgbaImage& picture) {
    std::string out;
    for (auto [x, y] : {std::pair{0u, 0u}, {2u, 0u}, {4u, 0u}, {6u, 0u}, {0u, 2u}}) {
        const std::uint8_t* p = picture.at(x, y);
        const std::uint32_t c = std::uint32_t(p[0]) | p[1] << 8 | p[2] << 16 | std::uint32_t(p[3]) << 24;
        out += c == 0xFF0A28C8u   ? 'R'
               : c == 0xFF3CDC0Au ? 'G'
               : c == 0xFFFA281Eu ? 'B'
               : c == kMarker     ? 'M'
               : p[3] == 0        ? 'T'
                                  : '?';
    }
    return out;
}

// An 8 × 4 GIF: a red frame over the screen, then small frames each on its
// own spot; frame 2 can't be decoded.
struct GifRig {
    VideoSource source;
    std::shared_ptr<GifFrameList> list;

    static GifRig make() {
        auto gif = test::open_bytes(test::write_gif(8, 4,
                                                    {solid(0, 0, 8, 4, 1), solid(0, 0, 2, 2, 2), solid(2, 0, 2, 2, 3),
                                                     solid(4, 0, 2, 2, 3), solid(6, 0, 2, 2, 2), solid(0, 2, 2, 2, 3)})
                                        .bytes);
        EXPECT_TRUE(gif) << gif.error().full();
        auto list = (*gif)->list;
        std::lock_guard lock(list->mutex);
        GifFrame broken = *list->frames.at(2).first;
        broken.width = broken.height = 65535;
        list->frames[2].first = std::make_shared<const GifFrame>(std::move(broken));
        list->checkpoints.clear();
        return GifRig{VideoSource(*gif), list};
    }

    void checkpoint_at(std::size_t frame) {
        std::lock_guard lock(list->mutex);
        auto canvas = std::make_shared<GifCanvas>(GifCanvas::create(8, 4));
        canvas->image = RgbaImage::filled(8, 4, kMarker);
        list->checkpoints.push_back({frame, canvas});
    }

    std::string request(VideoDecoder& decoder, std::size_t k) {
        auto picture = decoder.decode_frame(source, k);
        if (!picture) return picture.error().full();
        if (!*picture) return "no picture";
        return probe(**picture);
    }
};

TEST(VideoDecoderGif, FramesComeFromTheCheckpointBelowOrTheCanvasDrawnSoFar) {
    GifRig rig = GifRig::make();
    rig.checkpoint_at(3);
    test_support::LogCapture log("kivo::player");
    VideoDecoder decoder;
    struct Step {
        std::size_t k;
        const char* shows;
    };
    const Step steps[] = {
        {1, "GRRRR"},  // a new decoder starts on a clear canvas
        {4, "MMMGM"},  // the checkpoint at 3 is nearer than the canvas at 1
        {4, "MMMGM"},  // the same frame again starts from the checkpoint, not on its own picture
        {2, "decoding frame 2 of the GIF: a 65535×65535 GIF frame is too large"},
        {3, "GRBRR"},  // goes on from the canvas of frames 0 and 1: the checkpoint is not below 3
        {5, "GRBGB"},  // the canvas at 3 is as near as the checkpoint at 3 and is what 4 is drawn on
    };
    for (const Step& s : steps) {
        SCOPED_TRACE(s.k);
        EXPECT_EQ(rig.request(decoder, s.k), s.shows);
    }
    EXPECT_EQ(log.text(), "");
    EXPECT_EQ(rig.request(decoder, 6), "the GIF has no frame 6");
}

TEST(VideoDecoderGif, ABrokenFrameOnTheWayIsSkippedWithAWarning) {
    GifRig rig = GifRig::make();
    test_support::LogCapture log("kivo::player");
    VideoDecoder decoder;
    EXPECT_EQ(rig.request(decoder, 3), "GRBRR");
    EXPECT_EQ(log.text(), "warning kivo::player: skipping frame 2 of the GIF: a 65535×65535 GIF frame is too large\n");
    log.clear();
    EXPECT_EQ(rig.request(decoder, 5), "GRBGB");  // on from frame 3: frame 2 is not met again
    EXPECT_EQ(log.text(), "");
}

TEST(VideoDecoderGif, FrameZeroIsDrawnAloneOnAClearCanvas) {
    GifRig rig = GifRig::make();
    rig.checkpoint_at(0);
    VideoDecoder decoder;
    EXPECT_EQ(rig.request(decoder, 0), "RRRRR");
    EXPECT_EQ(rig.request(decoder, 1), "GRRRR");  // on from frame 0's canvas, not the checkpoint's
    EXPECT_EQ(rig.request(decoder, 1), "GMMMM");  // again: rebuilt on the checkpoint below it
    EXPECT_EQ(rig.request(decoder, 0), "RRRRR");
}

// With the reader's own checkpoints, any frame in any order is what showing
// every frame from the first gives, whatever each frame's disposal.
TEST(VideoDecoderGif, AnyOrderShowsWhatPlayingThroughShows) {
    std::vector<kivo::GifFrame> frames{solid(0, 0, 32, 32, 1)};
    for (std::uint16_t i = 1; i < 60; ++i) {
        frames.push_back(solid(std::uint16_t(i * 5 % 28), std::uint16_t(i * 3 % 26), 6, 8, std::uint8_t(1 + i % 3), 10,
                               std::uint8_t(i % 4)));
        for (std::size_t p = 0; p < frames.back().indices.size(); p += 5) frames.back().indices[p] = 0;
        frames.back().transparent = 0;
    }
    auto gif = test::open_bytes(test::write_gif(32, 32, frames).bytes, GifLoad::Background);
    ASSERT_TRUE(gif) << gif.error().full();
    ASSERT_TRUE(test_support::wait_until([&] {
        std::lock_guard lock((*gif)->list->mutex);
        return (*gif)->list->done;
    }));
    {
        std::lock_guard lock((*gif)->list->mutex);
        ASSERT_GT((*gif)->list->checkpoints.size(), 2u);
    }
    const auto pictures = test::play(**gif);
    ASSERT_EQ(pictures.size(), frames.size());
    VideoSource source(*gif);
    VideoDecoder decoder;
    std::vector<std::size_t> order(frames.size());
    std::iota(order.begin(), order.end(), 0);
    std::shuffle(order.begin(), order.end(), std::mt19937(7));
    for (std::size_t k : order) {
        auto picture = decoder.decode_frame(source, k);
        ASSERT_TRUE(picture && *picture) << k;
        EXPECT_EQ(**picture, pictures[k]) << k;
    }
}

}  // namespace
}  // namespace kivo::player
