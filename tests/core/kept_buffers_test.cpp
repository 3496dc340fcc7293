#include "core/kept_buffers.hpp"

#include <algorithm>
#include <functional>
#include <span>

#include <gtest/gtest.h>

#include "core/image.hpp"
#include "core/jpeg_writer.hpp"

namespace kivo {
namespace {

// A buffer given back comes out again, the one that fits best first.
TEST(KeptBuffers, TheSameMemoryComesBackTheBestFitFirst) {
    KeptBuffers pool(2, 1 << 20);
    KeptBytes small = pool.take(1000), large = pool.take(5000);
    const std::uint8_t *small_at = small.data(), *large_at = large.data();
    pool.give_back(std::move(large));
    pool.give_back(std::move(small));
    const KeptBytes fits_small = pool.take(900);
    EXPECT_EQ(fits_small.data(), small_at);
    EXPECT_EQ(fits_small.size(), 900u);
    const KeptBytes fits_large = pool.take(4000);
    EXPECT_EQ(fits_large.data(), large_at);
}

TEST(KeptBuffers, KeepsNoMoreThanItsCountAndSize) {
    KeptBuffers pool(1, 4096);
    KeptBytes a = pool.take(100), b = pool.take(100), big = pool.take(8192);
    const std::uint8_t* a_at = a.data();
    pool.give_back(std::move(a));
    pool.give_back(std::move(b));    // one is kept already
    pool.give_back(std::move(big));  // too large to keep
    EXPECT_EQ(pool.take(100).data(), a_at);
    EXPECT_EQ(pool.take(100).capacity(), 100u) << "a new buffer: nothing else was kept";
}

// Taken again, a buffer is not cleared, not even the part a smaller take in
// between left out: its taker writes it, and clearing would touch its pages.
TEST(KeptBuffers, ABufferTakenAgainIsNotCleared) {
    KeptBuffers pool(1, 1 << 20);
    KeptBytes first = pool.take(4096);
    std::fill(first.begin(), first.end(), std::uint8_t(0xAB));
    pool.give_back(std::move(first));
    pool.give_back(pool.take(1000));
    const KeptBytes again = pool.take(4096);
    EXPECT_TRUE(std::all_of(again.begin(), again.end(), [](std::uint8_t b) { return b == 0xAB; }));
}

// Encodes in the kept buffers show nothing of the encode before: a picture
// encodes to the same bytes after a larger, different one as before it.
TEST(KeptBuffers, APictureEncodedInKeptBuffersIsTheSameAsOneEncodedFirst) {
    const auto picture = [](std::uint32_t w, std::uint32_t h, std::uint8_t seed, std::uint8_t alpha) {
        RgbaImage out = RgbaImage::filled(w, h);
        for (std::size_t i = 0; i < out.pixels.size(); ++i)
            out.pixels[i] = i % 4 == 3 ? alpha : std::uint8_t(i * seed / 7 + i / 4096);
        return out;
    };
    struct Case {
        const char* name;
        std::function<Result<std::vector<std::uint8_t>>(const RgbaImage&)> encode;
        std::function<Result<RgbaImage>(std::span<const std::uint8_t>)> decode;
    };
    const auto png = [](std::span<const std::uint8_t> b) { return decode_png(b); };
    const Case cases[] = {
        {"PNG level 1", [](const RgbaImage& p) { return encode_png(p, 1); }, png},
        {"PNG level 6", [](const RgbaImage& p) { return encode_png(p, 6); }, png},
        {"JPEG", [](const RgbaImage& p) { return encode_jpeg(p); }, nullptr},
    };
    const RgbaImage small = picture(300, 200, 3, 255), large = picture(900, 700, 11, 200);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const auto first = c.encode(small);
        ASSERT_TRUE(first.has_value());
        ASSERT_TRUE(c.encode(large).has_value());
        const auto again = c.encode(small);
        ASSERT_TRUE(again.has_value());
        EXPECT_EQ(*again, *first);
        if (!c.decode) continue;
        auto back = c.decode(*again);
        ASSERT_TRUE(back.has_value());
        EXPECT_EQ(back->pixels, small.pixels);
    }
}

// A picture given back comes out again over the same memory, but empty:
// nothing of its size or pixels shows, only its room is kept.
TEST(KeptPictures, TheSameMemoryComesBackEmpty) {
    KeptPictures pool(2);
    RgbaImage shown = RgbaImage::filled(40, 30, 0xFF00FF00u);
    const std::uint8_t* at = shown.pixels.data();
    const std::size_t room = shown.pixels.capacity();
    pool.give_back(std::move(shown));
    const RgbaImage again = pool.take();
    EXPECT_EQ(again.pixels.data(), at);
    EXPECT_EQ(again.pixels.capacity(), room);
    EXPECT_EQ(again.width, 0u);
    EXPECT_EQ(again.height, 0u);
    EXPECT_TRUE(again.pixels.empty());
    EXPECT_TRUE(again.empty());
    EXPECT_EQ(pool.take().pixels.capacity(), 0u) << "nothing else was kept";
}

TEST(KeptPictures, KeepsNoMoreThanItsCountAndNoPictureWithoutStorage) {
    KeptPictures pool(1);
    RgbaImage a = RgbaImage::filled(4, 4), b = RgbaImage::filled(4, 4);
    const std::uint8_t* a_at = a.pixels.data();
    pool.give_back(RgbaImage{});  // no storage: not kept, and no room taken
    pool.give_back(std::move(a));
    pool.give_back(std::move(b));  // one is kept already
    EXPECT_EQ(pool.take().pixels.data(), a_at);
    EXPECT_EQ(pool.take().pixels.capacity(), 0u);
}

}  // namespace
}  // namespace kivo
