#include <algorithm>
#include <cmath>

#include <gtest/gtest.h>

#include "h264/decoder.hpp"
#include "h264/encoder.hpp"
#include "h264/libraries.hpp"
#include "h264/nal.hpp"
#include "test_support/access_units.hpp"
#include "test_support/process.hpp"

namespace kivo::h264 {
namespace {

using Bytes = std::vector<std::uint8_t>;

// A gradient with a bright square that moves with the frame index.
RgbaImage pattern(std::uint32_t w, std::uint32_t h, std::uint32_t index) {
    RgbaImage img = RgbaImage::filled(w, h);
    for (std::uint32_t y = 0; y < h; ++y)
        for (std::uint32_t x = 0; x < w; ++x) {
            std::uint8_t* p = img.at(x, y);
            const bool square = x >= index * 3 % w && x < index * 3 % w + 16 && y >= 8 && y < 24;
            p[0] = square ? 250 : std::uint8_t(x * 255 / w);
            p[1] = square ? 240 : std::uint8_t(y * 255 / h);
            p[2] = square ? 30 : 128;
            p[3] = 255;
        }
    return img;
}

double mean_difference(const RgbaImage& a, const RgbaImage& b) {
    double sum = 0;
    for (std::size_t i = 0; i < a.pixels.size(); ++i)
        if (i % 4 != 3) sum += std::abs(int(a.pixels[i]) - int(b.pixels[i]));
    return sum / double(a.pixels.size() / 4 * 3);
}

TEST(H264Encoder, RefusesSizesItCannotEncode) {
    struct Case {
        std::uint32_t w, h;
        bool ok;
    };
    const Case cases[] = {{64, 64, true},   {4096, 2304, true}, {4098, 64, false},
                          {64, 2306, false}, {63, 64, false},   {66, 65, false}};
    for (const Case& c : cases) {
        auto checked = check_encoder_size(c.w, c.h);
        EXPECT_EQ(checked.has_value(), c.ok) << c.w << "x" << c.h;
        if (!c.ok) {
            EXPECT_EQ(checked.error().text(), fmt::format("can't encode a {}×{} video: sides must be even, at least "
                                                          "64 px and at most 4096×2304",
                                                          c.w, c.h));
        }
    }
    auto refused = H264Encoder::create(63, 64, 30, 1000000);
    ASSERT_FALSE(refused);
    EXPECT_TRUE(refused.error().text().starts_with("can't encode a 63×64 video"));
}

TEST(H264Encoder, RefusesAFrameOfTheWrongLength) {
    auto encoder = H264Encoder::create(64, 64, 30, 1000000);
    ASSERT_TRUE(encoder) << encoder.error().full();
    Bytes out;
    auto encoded = encoder->encode_frame(Bytes(16383), out);
    ASSERT_FALSE(encoded);
    EXPECT_EQ(encoded.error().text(), "a frame takes 16384 bytes of RGBA here, got 16383");
    EXPECT_EQ(encoder->frames_in(), 0u);
    EXPECT_TRUE(out.empty());
    auto repeated = encoder->encode_repeat(out);
    ASSERT_FALSE(repeated);
    EXPECT_EQ(repeated.error().text(), "no frame to repeat yet");
}

// At 2 fps a keyframe comes every 4 frames; each one leaves behind its SPS
// and PPS, side units never leave, and the decoder gives the pictures back.
TEST(H264Codec, KeyframesCarryParameterSetsAndDecodeBack) {
    constexpr std::uint32_t kW = 130, kH = 66, kFrames = 10;
    ASSERT_TRUE(check_video_libraries());
    auto encoder = H264Encoder::create(kW, kH, 2, 1000000);
    ASSERT_TRUE(encoder) << encoder.error().full();
    Bytes stream;
    // The last two frames repeat the one before them without converting it again.
    auto source = [](std::uint32_t i) { return pattern(kW, kH, std::min(i, kFrames - 3)); };
    for (std::uint32_t i = 0; i < kFrames - 2; ++i) ASSERT_TRUE(encoder->encode_frame(source(i).pixels, stream));
    ASSERT_TRUE(encoder->encode_repeat(stream));
    ASSERT_TRUE(encoder->encode_repeat(stream));
    ASSERT_TRUE(encoder->finish(stream));
    EXPECT_EQ(encoder->pictures_out(), kFrames);

    const std::vector<NalUnit> nals = split_annex_b(stream);
    int idr_pictures = 0;
    for (std::size_t i = 0; i < nals.size(); ++i) {
        EXPECT_TRUE(nal_type(nals[i]) == kSps || nal_type(nals[i]) == kPps || nal_type(nals[i]) == kIdrSlice ||
                    nal_type(nals[i]) == kNonIdrSlice)
            << "unit " << i << " of type " << int(nal_type(nals[i]));
        if (nal_type(nals[i]) == kIdrSlice && starts_picture(nals[i])) {
            ++idr_pictures;
            ASSERT_GE(i, 2u);
            EXPECT_EQ(nal_type(nals[i - 2]), kSps);
            EXPECT_EQ(nal_type(nals[i - 1]), kPps);
        }
    }
    EXPECT_EQ(idr_pictures, 3);  // frames 0, 4 and 8

    const std::vector<Bytes> units = test::access_units(stream);
    ASSERT_EQ(units.size(), kFrames);
    for (const DecodePace pace : {DecodePace::Fastest, DecodePace::RealTime}) {
        auto decoder = H264Decoder::create(kW, kH, pace);
        ASSERT_TRUE(decoder) << decoder.error().full();
        for (std::uint32_t i = 0; i < kFrames; ++i) {
            auto picture = decoder->push_sample(units[i], true);
            ASSERT_TRUE(picture) << picture.error().full();
            ASSERT_TRUE(picture->has_value()) << "frame " << i;
            EXPECT_EQ((*picture)->width, kW);
            EXPECT_EQ((*picture)->height, kH);  // the coded 80 rows are cropped
            EXPECT_LT(mean_difference(**picture, source(i)), 6.0) << "frame " << i;
            EXPECT_EQ((*picture)->pixels[3], 255);
        }
    }
}

// Playback keeps only the threads that keep up with the video's pace; the
// fastest decode takes every core.
TEST(H264Decoder, ThreadsFollowThePaceThePictureSizeAndTheCores) {
    struct Case {
        std::uint64_t width, height;
        DecodePace pace;
        unsigned cores, threads;
    };
    for (const Case& c :
         {Case{1920, 1080, DecodePace::Fastest, 8, 8}, Case{640, 360, DecodePace::Fastest, 16, 16},
          Case{1920, 1080, DecodePace::Fastest, 0, 1}, Case{640, 360, DecodePace::RealTime, 8, 2},
          Case{1920, 1080, DecodePace::RealTime, 8, 2}, Case{1920, 1088, DecodePace::RealTime, 8, 3},
          Case{2560, 1440, DecodePace::RealTime, 8, 3}, Case{3840, 2160, DecodePace::RealTime, 8, 5},
          Case{7680, 4320, DecodePace::RealTime, 8, 8}, Case{1920, 1080, DecodePace::RealTime, 1, 1},
          Case{1920, 1080, DecodePace::RealTime, 0, 1}, Case{UINT64_MAX, UINT64_MAX, DecodePace::RealTime, 4, 4}})
        EXPECT_EQ(decoder_threads(c.width, c.height, c.pace, c.cores), c.threads)
            << c.width << "x" << c.height << " on " << c.cores << " cores, pace " << int(c.pace);
}

TEST(H264Decoder, PushWithoutWantingGivesNothingAndNeverDrains) {
    auto encoder = H264Encoder::create(64, 64, 30, 1000000);
    ASSERT_TRUE(encoder);
    Bytes stream;
    for (std::uint32_t i = 0; i < 3; ++i) ASSERT_TRUE(encoder->encode_frame(pattern(64, 64, i).pixels, stream));
    ASSERT_TRUE(encoder->finish(stream));
    const std::vector<Bytes> units = test::access_units(stream);
    ASSERT_EQ(units.size(), 3u);

    auto decoder = H264Decoder::create(64, 64);
    ASSERT_TRUE(decoder);
    auto none = decoder->push_sample(units[0], false);
    ASSERT_TRUE(none);
    EXPECT_FALSE(none->has_value());
    EXPECT_FALSE(decoder->drained());
    auto second = decoder->push_sample(units[1], true);
    ASSERT_TRUE(second);
    ASSERT_TRUE(second->has_value());
    EXPECT_LT(mean_difference(**second, pattern(64, 64, 1)), 6.0);
}

// Three access units of the pattern, its square moving 15 pixels a frame.
std::vector<Bytes> moving_pattern_units(std::uint32_t w, std::uint32_t h) {
    auto encoder = H264Encoder::create(w, h, 30, 1000000);
    if (!encoder) return {};
    Bytes stream;
    for (std::uint32_t i = 0; i < 3; ++i)
        if (!encoder->encode_frame(pattern(w, h, i * 5).pixels, stream)) return {};
    if (!encoder->finish(stream)) return {};
    return test::access_units(stream);
}

// Pictures come out at the size they are shown, close to the whole picture
// shrunk; the decoder keeps the last one it handed out, and gives it again
// at any later fit (its own size byte for byte) until a push wants the next.
TEST(H264Decoder, PicturesComeOutFittedAndTheLastOneAgainAtAnyFit) {
    constexpr std::uint32_t kW = 130, kH = 66;
    const std::vector<Bytes> units = moving_pattern_units(kW, kH);
    ASSERT_EQ(units.size(), 3u);

    auto whole = H264Decoder::create(kW, kH);
    ASSERT_TRUE(whole);
    std::vector<RgbaImage> full;
    for (const Bytes& unit : units) full.push_back(**whole->push_sample(unit, true));
    const auto shrunk = [&](std::size_t i, std::uint32_t w, std::uint32_t h) {
        return resize::resize_frame(full[i], w, h);
    };

    auto decoder = H264Decoder::create(kW, kH);
    ASSERT_TRUE(decoder);
    EXPECT_FALSE(decoder->picture_again()->has_value());
    decoder->fit_pictures({65, 65});
    auto first = decoder->push_sample(units[0], true);
    ASSERT_TRUE(first && first->has_value());
    EXPECT_EQ(((*first)->width), 65u);
    EXPECT_EQ(((*first)->height), 33u);
    EXPECT_LT(mean_difference(**first, shrunk(0, 65, 33)), 1.0);

    decoder->fit_pictures({0, 0});
    EXPECT_EQ(decoder->picture_again().value(), full[0]);
    ASSERT_TRUE(decoder->push_sample(units[1], false));
    EXPECT_EQ(decoder->picture_again().value(), full[0]) << "a push that wants nothing keeps the picture";

    ASSERT_TRUE(decoder->push_sample(units[2], true));
    decoder->fit_pictures({100, 100});
    auto again = decoder->picture_again();
    ASSERT_TRUE(again && again->has_value());
    EXPECT_EQ(((*again)->width), 100u);
    EXPECT_EQ(((*again)->height), 51u);
    EXPECT_LT(mean_difference(**again, shrunk(2, 100, 51)), 1.0);
}

// With kept pictures, a picture given back is where the next one is written,
// and what it held before (a larger picture of other pixels, or one too small
// to hold the next) shows nowhere in it.
TEST(H264Decoder, PicturesGoIntoKeptStorageAndShowNothingOfItsLastUse) {
    constexpr std::uint32_t kW = 130, kH = 66;
    const std::vector<Bytes> units = moving_pattern_units(kW, kH);
    ASSERT_EQ(units.size(), 3u);

    struct Case {
        const char* name;
        resize::Size fit;
        RgbaImage last_use;
    };
    const Case cases[] = {
        {"its own size after a larger picture", {0, 0}, RgbaImage::filled(200, 100, 0x12345678u)},
        {"shrunk after a larger picture", {65, 65}, RgbaImage::filled(200, 100, 0x9ABCDEF0u)},
        {"its own size after a smaller picture", {0, 0}, RgbaImage::filled(3, 2, 0xFFFFFFFFu)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        auto fresh = H264Decoder::create(kW, kH);
        auto kept = H264Decoder::create(kW, kH);
        ASSERT_TRUE(fresh && kept);
        fresh->fit_pictures(c.fit);
        kept->fit_pictures(c.fit);
        auto pictures = std::make_shared<KeptPictures>(1);
        kept->use_kept_pictures(pictures);
        for (const Bytes& unit : units) {
            const RgbaImage expected = **fresh->push_sample(unit, true);
            RgbaImage last_use = c.last_use;
            const std::uint8_t* at = last_use.pixels.data();
            const bool room = last_use.pixels.size() >= expected.pixels.size();
            pictures->give_back(std::move(last_use));
            auto picture = kept->push_sample(unit, true);
            ASSERT_TRUE(picture && picture->has_value());
            EXPECT_EQ(**picture, expected);
            if (room) {
                EXPECT_EQ((*picture)->pixels.data(), at);
            }
        }
    }
}

// A stream made by ffmpeg's own x264 from its test picture.
Bytes ffmpeg_stream(const std::string& pixel_format) {
    const auto made = test_support::run_process({"ffmpeg", "-v", "error", "-f", "lavfi", "-i",
                                                 "testsrc=size=64x64:rate=10", "-frames:v", "10", "-pix_fmt",
                                                 pixel_format, "-c:v", "libx264", "-bf", "2", "-x264-params",
                                                 "b-adapt=0", "-f", "h264", "-"});
    EXPECT_EQ(made.status, 0);
    return Bytes(made.out.begin(), made.out.end());
}

// With B-frames a picture comes out late: a push that wants it drains the
// decoder and says so, and the next push clears the mark. After a drain the
// caller replays from the keyframe, as the player does.
TEST(H264Decoder, APushThatHadToDrainSaysSo) {
    const auto units = test::access_units(ffmpeg_stream("yuv420p"));
    ASSERT_GE(units.size(), 2u);  // the keyframe, then the P picture that B pictures refer to
    auto decoder = H264Decoder::create(64, 64);
    ASSERT_TRUE(decoder);
    auto first = decoder->push_sample(units[0], true);
    ASSERT_TRUE(first) << first.error().full();
    EXPECT_TRUE(first->has_value());
    EXPECT_TRUE(decoder->drained());

    auto replayed = decoder->push_sample(units[0], false);
    ASSERT_TRUE(replayed) << replayed.error().full();
    EXPECT_FALSE(replayed->has_value());
    EXPECT_FALSE(decoder->drained());
    auto later = decoder->push_sample(units[1], true);
    ASSERT_TRUE(later) << later.error().full();
    ASSERT_TRUE(later->has_value());
    EXPECT_TRUE(decoder->drained());
    EXPECT_NE((*later)->pixels, (*first)->pixels);  // the later picture, not the keyframe
}

// The stream is sound: the decoder says what it cannot show, and remembers it.
TEST(H264Decoder, PicturesOtherThan8Bit420AreAPlainErrorItRemembers) {
    auto decoder = H264Decoder::create(64, 64);
    ASSERT_TRUE(decoder);
    EXPECT_FALSE(decoder->unsupported());
    auto picture = decoder->push_sample(test::access_units(ffmpeg_stream("yuv444p")).at(0), true);
    ASSERT_FALSE(picture);
    const std::string said = "its pictures are in yuv444p, and Kivo shows only 8-bit 4:2:0 H.264 video";
    EXPECT_EQ(picture.error().full(), said);
    EXPECT_EQ(decoder->unsupported(), said);
}

TEST(H264Decoder, DamagedDataIsAnError) {
    auto decoder = H264Decoder::create(64, 64);
    ASSERT_TRUE(decoder);
    const Bytes garbage{0, 0, 0, 1, 0x65, 0xFF, 0x13, 0x37, 0, 0, 0, 1, 0x67, 0xFF, 0xFF};
    auto pushed = decoder->push_sample(garbage, true);
    ASSERT_FALSE(pushed);
    EXPECT_EQ(pushed.error().text(), "the H.264 decoder rejected a frame");
}

}  // namespace
}  // namespace kivo::h264
