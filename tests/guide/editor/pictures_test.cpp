#include <gtest/gtest.h>

#include <atomic>
#include <condition_variable>
#include <mutex>
#include <thread>

#include "guide/editor/pictures.hpp"
#include "guide/guide_fixtures.hpp"
#include "shell/headless.hpp"
#include "test_support/process.hpp"

namespace kivo::guide::editor {
namespace {

using guide::test::solid_shot;

TEST(Thumbnails, Sizes) {
    struct Case {
        std::uint32_t w, h;
        ThumbnailSize expected;
    };
    const Case cases[] = {
        {1920, 1080, {360, 203}}, {300, 5000, {300, 5000}}, {1, 1, {1, 1}}, {2000, 1, {360, 1}}, {360, 10, {360, 10}},
    };
    for (const Case& c : cases) EXPECT_EQ(thumbnail_size(c.w, c.h), c.expected) << c.w << "x" << c.h;

    auto decoded = decode_request({solid_shot(0xff0000ffu, 720, 40), Variant::Full});
    EXPECT_EQ(decoded.thumbnail.width, 360u);
    EXPECT_EQ(decoded.thumbnail.height, 20u);
    ASSERT_TRUE(decoded.full);
    EXPECT_EQ(decoded.full->width, 720u);
    EXPECT_FALSE(decode_request({solid_shot(0xff0000ffu), Variant::Thumbnail}).full);
}

class Pictures : public ::testing::Test {
protected:
    // Drains until nothing is pending for `hash`.
    void settle(std::uint64_t hash) {
        ASSERT_TRUE(test_support::wait_until([&] {
            decoder.drain(textures);
            return !decoder.pending(hash, Variant::Thumbnail) && !decoder.pending(hash, Variant::Full);
        }));
    }

    std::shared_ptr<shell::RecordingTextures> backend = std::make_shared<shell::RecordingTextures>();
    shell::Textures textures{backend};
    PictureDecoder decoder{Waker()};
};

TEST_F(Pictures, ThumbnailThenFullPicture) {
    const ShotRef shot = solid_shot(0xff0000ffu, 800, 100);
    EXPECT_FALSE(decoder.thumbnail(shot));
    decoder.request_picture(shot);
    EXPECT_TRUE(decoder.pending(shot->hash, Variant::Full));
    EXPECT_FALSE(decoder.thumbnail(shot));  // on its way: nothing more is asked
    // The thumbnail-only answer leaves the full one on its way; it then brings the picture.
    ASSERT_TRUE(test_support::wait_until([&] {
        decoder.drain(textures);
        return decoder.picture_count() == 1;
    }));
    auto thumb = decoder.thumbnail(shot);
    ASSERT_TRUE(thumb);
    EXPECT_EQ(thumb->name(), fmt::format("guide-thumb-{:x}", shot->hash));
    EXPECT_EQ(thumb->size().x, 360.0f);
    const StepPicture* full = decoder.picture(shot->hash);
    ASSERT_TRUE(full);
    EXPECT_EQ(full->width, 800u);
    ASSERT_EQ(full->bands.size(), 1u);
    EXPECT_EQ(full->bands[0].texture.size().y, 100.0f);
    EXPECT_EQ(decoder.thumbnail_count(), 1u);
}

TEST_F(Pictures, EightFullPicturesStay) {
    std::vector<ShotRef> shots;
    for (std::uint32_t i = 0; i < 9; ++i) shots.push_back(solid_shot(0xff000000u + i, 40, 30));
    for (const auto& s : shots) {
        decoder.request_picture(s);
        settle(s->hash);
    }
    EXPECT_EQ(decoder.picture_count(), 8u);
    EXPECT_FALSE(decoder.picture(shots[0]->hash));
    EXPECT_TRUE(decoder.picture(shots[8]->hash));
    EXPECT_EQ(backend->live().size(), 8u + 9u);  // full pictures and thumbnails
    decoder.request_picture(shots[0]);
    EXPECT_TRUE(decoder.pending(shots[0]->hash, Variant::Full));
}

TEST_F(Pictures, ADamagedPictureFailsOnce) {
    auto damaged = std::make_shared<Shot>(*solid_shot(0xff0000ffu));
    damaged->png.resize(damaged->png.size() - 20);
    damaged->hash = 99;
    EXPECT_FALSE(decoder.thumbnail(damaged));
    decoder.request_picture(damaged);
    settle(99);
    EXPECT_TRUE(decoder.failed(99));
    EXPECT_FALSE(decoder.thumbnail(damaged));
    decoder.request_picture(damaged);
    EXPECT_FALSE(decoder.pending(99, Variant::Full));
    EXPECT_FALSE(decoder.pending(99, Variant::Thumbnail));
}

// A stand-in picture of the shot's size, its colour from the hash, made
// without PNG: large pictures cost the tests nothing to decode.
DecodedPicture plain_picture(const DecodeRequest& request) {
    const Shot& shot = *request.shot;
    DecodedPicture out{.hash = shot.hash, .thumbnail = RgbaImage::filled(4, 4)};
    if (request.variant == Variant::Full)
        out.full = RgbaImage::filled(shot.width, shot.height, 0xff000000u | std::uint32_t(shot.hash));
    return out;
}

ShotRef plain_shot(std::uint64_t hash, std::uint32_t width, std::uint32_t height) {
    auto shot = std::make_shared<Shot>();
    shot->hash = hash;
    shot->width = width;
    shot->height = height;
    return shot;
}

// Full pictures reach their textures a band of rows a frame; each decoded
// answer wakes the frame once, and so does every frame that leaves bands to send.
class PicturesArriving : public ::testing::Test {
protected:
    PicturesArriving() { backend->keep_pixels(); }

    // Waits until `n` answers have arrived (each wakes the frame).
    void answers(int n) { ASSERT_TRUE(test_support::wait_until([&] { return decodes == n && wakes >= n; })); }

    std::atomic<int> wakes{0};
    std::atomic<int> decodes{0};
    std::shared_ptr<shell::RecordingTextures> backend = std::make_shared<shell::RecordingTextures>();
    shell::Textures textures{backend};
    PictureDecoder decoder{Waker([this](std::chrono::milliseconds) { ++wakes; }),
                           [this](const DecodeRequest& r) {
                               ++decodes;
                               return plain_picture(r);
                           }};
};

TEST_F(PicturesArriving, AFullPictureGoesUpInBandsThenAsksForNothing) {
    // 1024 × 3000 is 12 MB: three frames' worth.
    const ShotRef shot = plain_shot(7, 1024, 3000);
    decoder.request_picture(shot);
    answers(1);
    const std::uint32_t rows_a_frame = std::uint32_t(kUploadBytesPerFrame / (1024 * 4));

    for (int frame = 1; frame <= 2; ++frame) {
        decoder.drain(textures);
        EXPECT_FALSE(decoder.picture(7)) << "shown before it is whole";
        EXPECT_TRUE(decoder.pending(7, Variant::Full));
        EXPECT_EQ(backend->sent_pixels(), frame * rows_a_frame * 1024 + 16) << "a band a frame, and the thumbnail";
        EXPECT_EQ(wakes, 1 + frame) << "a frame is asked for while a band is left";
    }
    decoder.drain(textures);
    const StepPicture* picture = decoder.picture(7);
    ASSERT_TRUE(picture);
    EXPECT_EQ(picture->height, 3000u);
    ASSERT_EQ(picture->bands.size(), 3u);
    for (std::uint32_t i = 0; i < 3; ++i) {
        const PictureBand& band = picture->bands[i];
        EXPECT_EQ(band.top, i * rows_a_frame);
        EXPECT_EQ(band.rows, std::min(rows_a_frame, 3000 - band.top));
        const auto kept = backend->pixels(reinterpret_cast<std::uintptr_t>(band.texture.id()));
        ASSERT_TRUE(kept);
        EXPECT_TRUE(kept->pixels == RgbaImage::filled(1024, band.rows, 0xff000007u).pixels) << "band " << i;
    }
    EXPECT_FALSE(decoder.pending(7, Variant::Full));
    EXPECT_EQ(decoder.arriving_count(), 0u);
    // Idle from here on: frames without work ask for no other.
    for (int frame = 0; frame < 3; ++frame) decoder.drain(textures);
    EXPECT_EQ(wakes, 3);
    EXPECT_EQ(decodes, 1);
}

TEST_F(PicturesArriving, TheShownPictureGoesUpFirst) {
    // Each picture takes one frame's budget whole, as one band.
    const std::uint32_t height = std::uint32_t(kUploadBytesPerFrame / (512 * 4));
    const ShotRef next = plain_shot(1, 512, height), previous = plain_shot(2, 512, height),
                  shown = plain_shot(3, 512, height);
    for (const auto& s : {next, previous, shown}) decoder.request_picture(s);
    answers(3);
    EXPECT_FALSE(decoder.picture(3));  // the view asks for it, and it is not here yet
    decoder.drain(textures);
    EXPECT_TRUE(decoder.picture(3));
    EXPECT_FALSE(decoder.picture(1));
    decoder.drain(textures);
    decoder.drain(textures);
    EXPECT_TRUE(decoder.picture(1));
    EXPECT_TRUE(decoder.picture(2));
}

// A thumbnail answer leaves the full picture asked for on its way, so the
// view's next request does not decode it twice.
TEST(PicturesAsked, AThumbnailAnswerKeepsTheFullRequest) {
    std::atomic<int> decodes{0};
    std::atomic<bool> full_may_go{false};
    auto backend = std::make_shared<shell::RecordingTextures>();
    shell::Textures textures{backend};
    PictureDecoder decoder{Waker(), [&](const DecodeRequest& r) {
                               ++decodes;
                               for (int waited = 0; r.variant == Variant::Full && !full_may_go && waited < 10000; ++waited)
                                   std::this_thread::sleep_for(std::chrono::milliseconds(1));
                               return plain_picture(r);
                           }};
    const ShotRef shot = plain_shot(5, 64, 64);
    EXPECT_FALSE(decoder.thumbnail(shot));
    decoder.request_picture(shot);
    ASSERT_TRUE(test_support::wait_until([&] {
        decoder.drain(textures);
        return decoder.thumbnail(shot).has_value();
    }));
    EXPECT_TRUE(decoder.pending(5, Variant::Full)) << "the thumbnail's answer ended the full picture's request";
    decoder.request_picture(shot);
    full_may_go = true;
    ASSERT_TRUE(test_support::wait_until([&] {
        decoder.drain(textures);
        return decoder.picture(5) != nullptr;
    }));
    EXPECT_EQ(decodes, 2);
}

// Pictures stepped past while they decode wait no longer than the few
// newest: the oldest that is not shown nor going up is dropped, and asked
// for again should the view still want it.
TEST_F(PicturesArriving, OnlyAFewDecodedPicturesWait) {
    std::vector<ShotRef> shots;
    for (std::uint64_t i = 1; i <= kPicturesArrivingKept + 2; ++i) shots.push_back(plain_shot(i, 8, 8));
    for (const auto& s : shots) decoder.request_picture(s);
    answers(int(shots.size()));
    decoder.drain(textures);
    EXPECT_EQ(decoder.picture_count(), kPicturesArrivingKept);
    for (std::uint64_t dropped : {1u, 2u}) {
        EXPECT_FALSE(decoder.picture(dropped));
        EXPECT_FALSE(decoder.pending(dropped, Variant::Full)) << dropped;
    }
    for (std::uint64_t kept = 3; kept <= shots.size(); ++kept) EXPECT_TRUE(decoder.picture(kept)) << kept;
    decoder.request_picture(shots[0]);
    EXPECT_TRUE(decoder.pending(1, Variant::Full)) << "asked for again";
}

// Closing a guide with many thumbnails still queued waits for the one being
// decoded, not for the queue behind it.
TEST(PicturesClosing, WaitForThePictureInFlightOnly) {
    std::mutex mutex;
    std::condition_variable opened;
    bool open = false;
    std::atomic<int> decodes{0};
    auto slow = [&](const DecodeRequest& request) {
        ++decodes;
        std::unique_lock lock(mutex);
        opened.wait(lock, [&] { return open; });
        return DecodedPicture{.hash = request.shot->hash};
    };
    auto decoder = std::make_unique<PictureDecoder>(Waker(), slow);
    for (std::uint32_t i = 0; i < 60; ++i) decoder->thumbnail(solid_shot(0xff000000u + i, 4, 4));
    ASSERT_TRUE(test_support::wait_until([&] { return decodes == 1; }));

    decoder->stop();
    {
        std::lock_guard lock(mutex);
        open = true;
    }
    opened.notify_all();
    decoder.reset();
    EXPECT_EQ(decodes, 1) << "queued pictures were decoded after the guide was closed";
}

}  // namespace
}  // namespace kivo::guide::editor
