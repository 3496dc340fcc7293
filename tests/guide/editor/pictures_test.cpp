#include <gtest/gtest.h>

#include <atomic>
#include <condition_variable>
#include <mutex>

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
    // The thumbnail-only answer clears both; the full one then brings the picture.
    ASSERT_TRUE(test_support::wait_until([&] {
        decoder.drain(textures);
        return decoder.picture_count() == 1;
    }));
    auto thumb = decoder.thumbnail(shot);
    ASSERT_TRUE(thumb);
    EXPECT_EQ(thumb->name(), fmt::format("guide-thumb-{:x}", shot->hash));
    EXPECT_EQ(thumb->size().x, 360.0f);
    auto full = decoder.picture(shot->hash);
    ASSERT_TRUE(full);
    EXPECT_EQ(full->size().x, 800.0f);
    EXPECT_EQ(decoder.thumbnail_count(), 1u);
}

TEST_F(Pictures, EightFullPicturesStay) {
    std::vector<ShotRef> shots;
    for (std::uint32_t i = 0; i < 9; ++i) shots.push_back(solid_shot(0xff000000u + i, 40, 30));
    for (const auto& s : shots) decoder.request_picture(s);
    for (const auto& s : shots) settle(s->hash);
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
