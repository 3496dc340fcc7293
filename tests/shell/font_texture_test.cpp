// The font atlas's texture across zoom steps, in the real frame loop on the
// test display: every texture the shell makes is seen on its way to the
// driver.

#include <gtest/gtest.h>

#include <dlfcn.h>
#include <unistd.h>

#include <cstring>
#include <mutex>
#include <vector>

#include <GL/gl.h>

#include "shell/app.hpp"
#include "test_support/gl_driver.hpp"
#include "test_support/private_display.hpp"

namespace {

struct MadeTexture {
    int width, height;
};

std::mutex made_mutex;
std::vector<MadeTexture> made_textures;  // every texture given new memory, in order

std::size_t textures_made() {
    std::lock_guard lock(made_mutex);
    return made_textures.size();
}

}  // namespace

// The shell's calls reach the driver through here: a texture given memory
// of its own is counted.
extern "C" void glTexImage2D(GLenum target, GLint level, GLint internal_format, GLsizei width, GLsizei height,
                             GLint border, GLenum format, GLenum type, const void* pixels) {
    using Real = void (*)(GLenum, GLint, GLint, GLsizei, GLsizei, GLint, GLenum, GLenum, const void*);
    static const Real real = reinterpret_cast<Real>(dlsym(RTLD_NEXT, "glTexImage2D"));
    {
        std::lock_guard lock(made_mutex);
        made_textures.push_back({width, height});
    }
    real(target, level, internal_format, width, height, border, format, type, pixels);
}

namespace kivo::shell {
namespace {

// One step of the zoom the test takes, and what it saw once its atlas was in use.
struct Step {
    float zoom;
    ImFontAtlas* atlas = nullptr;
    int width = 0, height = 0;
    std::size_t made_before = 0, made_after = 0;  // textures made until the step and once its atlas was taken
    bool texture_holds_atlas = false;
};

// Whether the atlas's texture holds the atlas's coverage (or its colours,
// where the driver reads no single channel as alpha).
bool texture_holds(ImFontAtlas& atlas) {
    unsigned char* alpha = nullptr;
    int width = 0, height = 0;
    atlas.GetTexDataAsAlpha8(&alpha, &width, &height);
    std::vector<unsigned char> read(std::size_t(width) * std::size_t(height) * 4);
    GLint previous = 0, alignment = 4;
    glGetIntegerv(GL_TEXTURE_BINDING_2D, &previous);
    glGetIntegerv(GL_PACK_ALIGNMENT, &alignment);
    glPixelStorei(GL_PACK_ALIGNMENT, 1);
    glBindTexture(GL_TEXTURE_2D, GLuint(reinterpret_cast<std::uintptr_t>(atlas.TexID)));
    GLint internal = 0;
    glGetTexLevelParameteriv(GL_TEXTURE_2D, 0, GL_TEXTURE_INTERNAL_FORMAT, &internal);
    const bool one_channel = internal == GL_R8;
    glGetTexImage(GL_TEXTURE_2D, 0, one_channel ? GL_RED : GL_RGBA, GL_UNSIGNED_BYTE, read.data());
    glPixelStorei(GL_PACK_ALIGNMENT, alignment);
    glBindTexture(GL_TEXTURE_2D, GLuint(previous));
    if (one_channel) return std::memcmp(read.data(), alpha, std::size_t(width) * std::size_t(height)) == 0;
    for (std::size_t i = 0; i < std::size_t(width) * std::size_t(height); ++i)
        if (read[i * 4 + 3] != alpha[i]) return false;
    return true;
}

class ZoomStepsApp final : public App {
public:
    explicit ZoomStepsApp(std::vector<Step>& steps) : steps_(steps) {}

    void ui(Gui& gui) override {
        ImGui::Begin("zoom");
        ImGui::TextUnformatted("The quick brown fox");
        ImGui::End();
        ImFontAtlas* atlas = ImGui::GetIO().Fonts;
        if (next_ > 0 && atlas != steps_[next_ - 1].atlas && atlas != shown_) {
            // The last step's atlas is in use: what it cost is known.
            Step& step = steps_[next_ - 1];
            step.atlas = shown_ = atlas;
            step.width = atlas->TexWidth;
            step.height = atlas->TexHeight;
            step.made_after = textures_made();
            step.texture_holds_atlas = texture_holds(*atlas);
        }
        if (next_ > 0 && !steps_[next_ - 1].atlas) return;  // its fonts are on their way
        if (next_ == steps_.size()) return gui.context().request_quit();
        shown_ = atlas;
        steps_[next_].made_before = textures_made();
        gui.set_zoom(steps_[next_++].zoom);
    }

private:
    std::vector<Step>& steps_;
    std::size_t next_ = 0;
    ImFontAtlas* shown_ = nullptr;
};

// A software renderer clears the memory of every texture it makes, and the
// first touch of each page is most of what an atlas's upload costs; the
// texture of the atlas a zoom step replaces is filled again by the next atlas
// of its size instead.
TEST(FontTexture, AZoomStepBackAndForthFillsTheTexturesItMadeBefore) {
    ASSERT_TRUE(test_support::start_private_display()) << "Xvfb did not start";
    test_support::keep_gl_driver_loaded();
    RunOptions options;
    options.main_window.title = "kivo-font-texture-test-" + std::to_string(::getpid());
    options.main_window.inner_size = ImVec2(320, 240);
    std::vector<Step> steps{{1.5f}, {1.0f}, {1.5f}, {1.0f}};
    auto ran = run(options, [&](Gui&) -> std::unique_ptr<App> { return std::make_unique<ZoomStepsApp>(steps); });
    ASSERT_TRUE(ran.has_value()) << ran.error().full();

    for (const Step& step : steps) {
        SCOPED_TRACE(testing::Message() << "zoom " << step.zoom);
        ASSERT_NE(step.atlas, nullptr) << "the zoom's fonts were never put in use";
        EXPECT_TRUE(step.texture_holds_atlas) << "the texture shows another atlas's glyphs";
    }
    ASSERT_EQ(steps[0].width, steps[2].width);
    ASSERT_EQ(steps[0].height, steps[2].height);
    ASSERT_NE(steps[0].width * steps[0].height, steps[1].width * steps[1].height)
        << "the test needs atlases of two sizes";
    EXPECT_EQ(steps[0].made_after - steps[0].made_before, 1u) << "a size not seen before gets a texture";
    for (std::size_t i = 1; i < steps.size(); ++i)
        EXPECT_EQ(steps[i].made_after, steps[i].made_before) << "step " << i << " made a texture anew";
}

}  // namespace
}  // namespace kivo::shell
