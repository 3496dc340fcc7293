#include "core/kept_buffers.hpp"

#include <gtest/gtest.h>

#include "core/image.hpp"

namespace kivo {
namespace {

// A buffer given back comes out again, the one that fits best first.
TEST(KeptBuffers, TheSameMemoryComesBackTheBestFitFirst) {
    KeptBuffers pool(2, 1 << 20);
    std::vector<std::uint8_t> small = pool.take(1000), large = pool.take(5000);
    const std::uint8_t *small_at = small.data(), *large_at = large.data();
    pool.give_back(std::move(large));
    pool.give_back(std::move(small));
    const std::vector<std::uint8_t> fits_small = pool.take(900);
    EXPECT_EQ(fits_small.data(), small_at);
    EXPECT_EQ(fits_small.size(), 900u);
    const std::vector<std::uint8_t> fits_large = pool.take(4000);
    EXPECT_EQ(fits_large.data(), large_at);
}

TEST(KeptBuffers, KeepsNoMoreThanItsCountAndSize) {
    KeptBuffers pool(1, 4096);
    std::vector<std::uint8_t> a = pool.take(100), b = pool.take(100), big = pool.take(8192);
    const std::uint8_t* a_at = a.data();
    pool.give_back(std::move(a));
    pool.give_back(std::move(b));    // one is kept already
    pool.give_back(std::move(big));  // too large to keep
    EXPECT_EQ(pool.take(100).data(), a_at);
    EXPECT_EQ(pool.take(100).capacity(), 100u) << "a new buffer: nothing else was kept";
}

// Encodes in the kept buffers show nothing of the encode before: a picture
// encodes to the same bytes after a larger, different one as before it.
TEST(KeptBuffers, APngEncodedInKeptBuffersIsTheSameAsOneEncodedFirst) {
    const auto picture = [](std::uint32_t w, std::uint32_t h, std::uint8_t seed, std::uint8_t alpha) {
        RgbaImage out = RgbaImage::filled(w, h);
        for (std::size_t i = 0; i < out.pixels.size(); ++i)
            out.pixels[i] = i % 4 == 3 ? alpha : std::uint8_t(i * seed / 7 + i / 4096);
        return out;
    };
    const RgbaImage small = picture(300, 200, 3, 255), large = picture(900, 700, 11, 200);
    for (int level : {1, 6}) {
        const auto first = encode_png(small, level);
        ASSERT_TRUE(first.has_value());
        ASSERT_TRUE(encode_png(large, level).has_value());
        const auto again = encode_png(small, level);
        ASSERT_TRUE(again.has_value());
        EXPECT_EQ(*again, *first) << "level " << level;
        auto back = decode_png(*again);
        ASSERT_TRUE(back.has_value()) << "level " << level;
        EXPECT_EQ(back->pixels, small.pixels) << "level " << level;
    }
}

}  // namespace
}  // namespace kivo
