// The smaller copies of a texture's picture: made on the processor, by rule,
// and put in the texture by the shell's own backend on the test display
// without the driver's mipmap generation.

#include "shell/smaller_copies.hpp"

#include <gtest/gtest.h>

#include <dlfcn.h>
#include <unistd.h>

#include <atomic>
#include <utility>

#define GL_GLEXT_PROTOTYPES 1
#include <GL/gl.h>
#include <GL/glext.h>

#include "shell/app.hpp"
#include "test_support/gl_driver.hpp"
#include "test_support/private_display.hpp"

namespace {

std::atomic<int> generated_mipmaps{0};

}  // namespace

// The shell's calls reach the driver through here: a generation is counted.
extern "C" void glGenerateMipmap(GLenum target) {
    using Real = void (*)(GLenum);
    static const Real real = reinterpret_cast<Real>(dlsym(RTLD_NEXT, "glGenerateMipmap"));
    ++generated_mipmaps;
    real(target);
}

namespace kivo::shell {
namespace {

// A picture whose every byte tells where it is: channel c of (x, y).
RgbaImage numbered(std::uint32_t width, std::uint32_t height) {
    RgbaImage image = RgbaImage::filled(width, height);
    for (std::uint32_t y = 0; y < height; ++y)
        for (std::uint32_t x = 0; x < width; ++x)
            for (std::uint32_t c = 0; c < 4; ++c) image.at(x, y)[c] = std::uint8_t(x * 16 + y * 4 + c * 50);
    return image;
}

TEST(SmallerCopies, LevelsHalveEachSideDownToOnePixelAsOpenGlSizesThem) {
    struct Case {
        std::uint32_t width, height;
        std::vector<std::pair<std::uint32_t, std::uint32_t>> levels;
    };
    const Case cases[] = {
        {4, 4, {{2, 2}, {1, 1}}},
        {5, 3, {{2, 1}, {1, 1}}},
        {1, 6, {{1, 3}, {1, 1}}},
        {468, 300, {{234, 150}, {117, 75}, {58, 37}, {29, 18}, {14, 9}, {7, 4}, {3, 2}, {1, 1}}},
        {1, 1, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.width << " x " << c.height);
        const RgbaImage image = numbered(c.width, c.height);
        const std::vector<RgbaImage> levels = smaller_copies(image);
        ASSERT_EQ(levels.size(), c.levels.size());
        for (std::size_t i = 0; i < levels.size(); ++i) {
            EXPECT_EQ(levels[i].width, c.levels[i].first) << "level " << i + 1;
            EXPECT_EQ(levels[i].height, c.levels[i].second) << "level " << i + 1;
            EXPECT_EQ(levels[i].pixels.size(), std::size_t(levels[i].width) * levels[i].height * 4);
        }
    }
    EXPECT_TRUE(smaller_copies(PixelView{}).empty());
}

TEST(SmallerCopies, EachPixelIsTheRoundedMeanOfTheBlockAboveItInTheImagesOwnRows) {
    // 3 x 2 in rows of 16 bytes (a view into a wider picture): the level is
    // 1 x 1, the mean of the first 2 x 2 block; the odd column is left out.
    std::vector<std::uint8_t> rows(32, 0xEE);
    const std::uint8_t block[2][2][4] = {{{10, 0, 255, 1}, {20, 0, 255, 2}}, {{30, 1, 255, 2}, {41, 1, 254, 2}}};
    for (int y = 0; y < 2; ++y)
        for (int x = 0; x < 2; ++x) std::copy_n(block[y][x], 4, &rows[std::size_t(y) * 16 + std::size_t(x) * 4]);
    const std::vector<RgbaImage> levels = smaller_copies(PixelView(rows.data(), 3, 2, 16, PixelOrder::Bgrx));
    ASSERT_EQ(levels.size(), 1u);
    const std::uint8_t* mean = levels[0].at(0, 0);
    EXPECT_EQ(mean[0], 25);   // 101 / 4 = 25.25
    EXPECT_EQ(mean[1], 1);    // 2 / 4 rounds to 1
    EXPECT_EQ(mean[2], 255);  // 1019 / 4 = 254.75
    EXPECT_EQ(mean[3], 2);    // 7 / 4 = 1.75
}

// Each level is made from the level above it, not from the full picture: in
// a picture whose quarters differ, a level halved from the picture's
// top-left corner would hold the wrong colours.
TEST(SmallerCopies, EachLevelIsAHalvingOfTheLevelAboveIt) {
    RgbaImage picture = RgbaImage::filled(8, 8);
    const std::uint8_t quarters[2][2][4] = {{{200, 0, 0, 255}, {0, 200, 0, 255}}, {{0, 0, 200, 255}, {90, 90, 90, 0}}};
    for (std::uint32_t y = 0; y < 8; ++y)
        for (std::uint32_t x = 0; x < 8; ++x) std::copy_n(quarters[y / 4][x / 4], 4, picture.at(x, y));
    const std::vector<RgbaImage> levels = smaller_copies(picture);
    ASSERT_EQ(levels.size(), 3u);
    const RgbaImage* above = &picture;
    for (std::size_t i = 0; i < levels.size(); ++i) {
        RgbaImage halved = RgbaImage::filled(above->width / 2, above->height / 2);
        for (std::uint32_t y = 0; y < halved.height; ++y)
            for (std::uint32_t x = 0; x < halved.width; ++x)
                for (std::size_t c = 0; c < 4; ++c)
                    halved.at(x, y)[c] = std::uint8_t((above->at(2 * x, 2 * y)[c] + above->at(2 * x + 1, 2 * y)[c] +
                                                       above->at(2 * x, 2 * y + 1)[c] +
                                                       above->at(2 * x + 1, 2 * y + 1)[c] + 2) /
                                                      4);
        EXPECT_EQ(levels[i], halved) << "level " << i + 1;
        above = &levels[i];
    }
}

// Loads a mipmapped texture in the real frame loop and reads its levels back.
class MipmappedTextureApp final : public App {
public:
    MipmappedTextureApp(const RgbaImage& picture, std::vector<RgbaImage>& read) : picture_(picture), read_(read) {}

    void ui(Gui& gui) override {
        const TextureHandle texture = gui.textures().load("preview", picture_, {.linear = true, .mipmaps = true});
        GLint previous = 0;
        glGetIntegerv(GL_TEXTURE_BINDING_2D, &previous);
        glBindTexture(GL_TEXTURE_2D, GLuint(reinterpret_cast<std::uintptr_t>(texture.id())));
        for (GLint level = 1;; ++level) {
            GLint width = 0, height = 0;
            glGetTexLevelParameteriv(GL_TEXTURE_2D, level, GL_TEXTURE_WIDTH, &width);
            glGetTexLevelParameteriv(GL_TEXTURE_2D, level, GL_TEXTURE_HEIGHT, &height);
            if (width == 0 || height == 0) break;
            RgbaImage got = RgbaImage::filled(std::uint32_t(width), std::uint32_t(height));
            glPixelStorei(GL_PACK_ALIGNMENT, 4);
            glGetTexImage(GL_TEXTURE_2D, level, GL_RGBA, GL_UNSIGNED_BYTE, got.pixels.data());
            read_.push_back(std::move(got));
        }
        glBindTexture(GL_TEXTURE_2D, GLuint(previous));
        gui.context().request_quit();
    }

private:
    const RgbaImage& picture_;
    std::vector<RgbaImage>& read_;
};

TEST(SmallerCopies, AMipmappedTextureGetsThemWithoutTheDriversGeneration) {
    ASSERT_TRUE(test_support::start_private_display()) << "Xvfb did not start";
    test_support::keep_gl_driver_loaded();
    RunOptions options;
    options.main_window.title = "kivo-smaller-copies-test-" + std::to_string(::getpid());
    options.main_window.inner_size = ImVec2(320, 240);
    const RgbaImage picture = numbered(13, 6);
    std::vector<RgbaImage> read;
    generated_mipmaps = 0;
    auto ran = run(options, [&](Gui&) -> std::unique_ptr<App> {
        return std::make_unique<MipmappedTextureApp>(picture, read);
    });
    ASSERT_TRUE(ran.has_value()) << ran.error().full();
    EXPECT_EQ(generated_mipmaps.load(), 0) << "the driver made the smaller copies";
    const std::vector<RgbaImage> expected = smaller_copies(picture);
    ASSERT_EQ(read.size(), expected.size()) << "every level down to 1 x 1 is in the texture";
    for (std::size_t i = 0; i < read.size(); ++i) EXPECT_EQ(read[i], expected[i]) << "level " << i + 1;
}

}  // namespace
}  // namespace kivo::shell
