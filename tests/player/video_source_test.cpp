#include <gtest/gtest.h>

#include <fstream>

#include "mp4_builder.hpp"
#include "gif_test_files.hpp"
#include "player/video_source.hpp"
#include "test_support/temp_dir.hpp"

namespace kivo::player {
namespace {

void write_file(const std::filesystem::path& path, const std::vector<std::uint8_t>& bytes) {
    std::ofstream(path, std::ios::binary).write(reinterpret_cast<const char*>(bytes.data()),
                                                std::streamsize(bytes.size()));
}

// The file's name picks the reader; the source's frame times come from
// whichever one opened it.
TEST(VideoSourceOpen, TheNamePicksTheReaderAndTimesComeFromIt) {
    test_support::TempDir dir;
    const auto mp4_path = dir.path() / "clip.mp4";
    write_file(mp4_path, test::build_mp4(test::FileShape{}));
    const auto gif_path = dir.path() / "clip.GIF";
    write_file(gif_path, test::write_gif(8, 8, {test::solid(0, 0, 8, 8, 1, 10), test::solid(0, 0, 8, 8, 2, 25)}).bytes);

    auto mp4 = VideoSource::open(mp4_path, GifLoad::Whole);
    ASSERT_TRUE(mp4) << mp4.error().full();
    ASSERT_NE(mp4->mp4(), nullptr);
    EXPECT_EQ(mp4->gif(), nullptr);
    EXPECT_DOUBLE_EQ(mp4->time_at(1), 1.0 / 30);
    EXPECT_DOUBLE_EQ(mp4->time_at(99), 0.0);

    auto gif = VideoSource::open(gif_path, GifLoad::Whole);
    ASSERT_TRUE(gif) << gif.error().full();
    ASSERT_NE(gif->gif(), nullptr);
    EXPECT_EQ(gif->mp4(), nullptr);
    EXPECT_DOUBLE_EQ(gif->time_at(0), 0.0);
    EXPECT_DOUBLE_EQ(gif->time_at(1), 0.10);

    // A GIF's bytes under an MP4's name are read as an MP4, and refused.
    const auto wrong = dir.path() / "really-a-gif.mp4";
    std::filesystem::copy_file(gif_path, wrong);
    EXPECT_FALSE(VideoSource::open(wrong, GifLoad::Whole));
}

}  // namespace
}  // namespace kivo::player
