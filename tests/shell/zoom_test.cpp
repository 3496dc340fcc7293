// The interface zoom: its steps and limits, the keys that change it, and the
// fonts built again at the new scale aside while the old atlas draws.

#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>

#include "shell/fonts.hpp"
#include "shell/gui.hpp"
#include "shell/headless.hpp"
#include "shell/input.hpp"
#include "shell/zoom.hpp"
#include "test_support/files.hpp"

namespace kivo::shell {
namespace {

TEST(Zoom, StepsByTenthsWithinItsLimits) {
    struct Case {
        float from;
        ZoomKey key;
        float to;
    };
    const Case cases[] = {
        {1.0f, ZoomKey::In, 1.1f},   {1.1f, ZoomKey::In, 1.2f},  {2.9f, ZoomKey::In, 3.0f},
        {3.0f, ZoomKey::In, 3.0f},   {1.0f, ZoomKey::Out, 0.9f}, {0.6f, ZoomKey::Out, 0.5f},
        {0.5f, ZoomKey::Out, 0.5f},  {2.3f, ZoomKey::Reset, 1.0f}, {0.5f, ZoomKey::Reset, 1.0f},
        {1.3f, ZoomKey::None, 1.3f},
        // Off the grid or out of range: the nearest tenth within the limits first.
        {1.04f, ZoomKey::In, 1.1f},  {7.0f, ZoomKey::Out, 2.9f}, {0.1f, ZoomKey::In, 0.6f},
        {NAN, ZoomKey::In, 1.1f},
    };
    for (const Case& c : cases) EXPECT_EQ(zoom_after(c.from, c.key), c.to) << c.from << " key " << int(c.key);
}

TEST(Zoom, TenStepsInAndTenOutComeBackExactly) {
    float zoom = 1.0f;
    for (int i = 0; i < 10; ++i) zoom = zoom_after(zoom, ZoomKey::In);
    EXPECT_EQ(zoom, 2.0f);
    for (int i = 0; i < 10; ++i) zoom = zoom_after(zoom, ZoomKey::Out);
    EXPECT_EQ(zoom, 1.0f);
    for (int i = 0; i < 40; ++i) zoom = zoom_after(zoom, ZoomKey::Out);
    EXPECT_EQ(zoom, kMinZoom);
    for (int i = 0; i < 40; ++i) zoom = zoom_after(zoom, ZoomKey::In);
    EXPECT_EQ(zoom, kMaxZoom);
}

TEST(Zoom, TheGuiHoldsItsZoomWithinTheLimits) {
    HeadlessGui h;
    Gui& gui = h.gui();
    EXPECT_EQ(gui.zoom(), 1.0f);
    EXPECT_TRUE(gui.keyboard_zoom());
    gui.set_zoom(5.0f);
    EXPECT_EQ(gui.zoom(), 3.0f);
    gui.set_zoom(0.2f);
    EXPECT_EQ(gui.zoom(), 0.5f);
    gui.set_zoom(1.23f);
    EXPECT_EQ(gui.zoom(), 1.2f);
}

// Which presses are zoom keys, and that a zoom key is taken out of the frame.
TEST(Zoom, TheKeysThatZoomAreTakenBeforeAnythingElseSeesThem) {
    struct Case {
        Key key;
        Modifiers held;
        ZoomKey want;
    };
    const Modifiers ctrl{.ctrl = true}, ctrl_shift{.ctrl = true, .shift = true};
    const Case cases[] = {
        {Key::Equals, ctrl, ZoomKey::In},        {Key::Equals, ctrl_shift, ZoomKey::In},  // Ctrl+Plus
        {Key::KeypadPlus, ctrl, ZoomKey::In},    {Key::Minus, ctrl, ZoomKey::Out},
        {Key::KeypadMinus, ctrl, ZoomKey::Out},  {Key::Num0, ctrl, ZoomKey::Reset},
        {Key::Equals, {}, ZoomKey::None},        {Key::Num0, {}, ZoomKey::None},
        {Key::Minus, {.ctrl = true, .alt = true}, ZoomKey::None},
        {Key::Num0, {.ctrl = true, .super = true}, ZoomKey::None},
        {Key::Num1, ctrl, ZoomKey::None},
    };
    for (const Case& c : cases) {
        HeadlessGui h;
        ImGuiIO& io = h.io();
        io.KeyCtrl = c.held.ctrl;
        io.KeyShift = c.held.shift;
        io.KeyAlt = c.held.alt;
        io.KeySuper = c.held.super;
        h.set_key(c.key, true);
        ZoomKey got = ZoomKey::None;
        bool seen_after = false;
        h.frame([&](Gui&) {
            got = take_zoom_key();
            seen_after = key_pressed(c.key);
        });
        EXPECT_EQ(got, c.want) << "key " << int(c.key);
        EXPECT_EQ(seen_after, c.want == ZoomKey::None) << "key " << int(c.key);
    }
}

const char* kNoto = "/usr/share/fonts/truetype/noto/NotoSans-Regular.ttf";

class ZoomFonts : public ::testing::Test {
protected:
    void SetUp() override {
        if (!std::filesystem::exists(kNoto)) GTEST_SKIP() << kNoto << " is not installed";
        fonts.add_font("noto", test_support::read_bytes(kNoto));
        fonts.set_family("text", {"noto"});
        for (float size : {14.0f, 20.0f}) fonts.font("text", size);
        ASSERT_TRUE(fonts.build_if_needed().value());
    }
    Fonts fonts;
};

// A zoom step builds nothing on the frame's thread: the atlas in use keeps
// drawing, at its old size, until the one built aside is taken in.
TEST_F(ZoomFonts, AZoomStepBuildsEveryFontAsideAtTheNewScale) {
    ImFontAtlas* before = fonts.atlas();
    fonts.rescale(1.2f);
    EXPECT_FALSE(fonts.rebuild_due()) << "nothing is built between two frames";
    EXPECT_FALSE(fonts.pending()) << "every font still draws meanwhile";
    EXPECT_EQ(fonts.font("text", 20.0f)->FontSize, 20.0f);
    EXPECT_EQ(fonts.atlas(), before);
    ASSERT_TRUE(fonts.claim_aside());
    EXPECT_FALSE(fonts.claim_aside()) << "one worker builds it";
    ASSERT_TRUE(fonts.build_aside());
    ASSERT_TRUE(fonts.take_aside());
    EXPECT_FALSE(fonts.rebuild_due());
    for (float size : {14.0f, 20.0f}) {
        ImFont* font = fonts.font("text", size);
        EXPECT_FLOAT_EQ(font->FontSize, size * 1.2f) << size;
        EXPECT_FLOAT_EQ(font->FontSize * font->Scale, size) << "laid out in points";
    }
    EXPECT_FLOAT_EQ(fonts.font(Fonts::kProportional, Fonts::kDefaultSize)->FontSize, Fonts::kDefaultSize * 1.2f);
}

// A second step while the first one's atlas is built: that one is dropped
// when done, and the same fonts are built aside again at the newest scale.
TEST_F(ZoomFonts, AStepWhileOneIsBuiltAsideEndsAtTheNewestScale) {
    fonts.rescale(1.1f);
    ASSERT_TRUE(fonts.claim_aside());
    fonts.rescale(1.2f);
    EXPECT_FALSE(fonts.claim_aside()) << "the first is still being built";
    ASSERT_TRUE(fonts.build_aside());
    EXPECT_FALSE(fonts.take_aside()) << "built at a scale no longer wanted";
    EXPECT_FALSE(fonts.rebuild_due()) << "not built on the frame's thread either";
    EXPECT_EQ(fonts.font("text", 20.0f)->FontSize, 20.0f);
    ASSERT_TRUE(fonts.claim_aside());
    ASSERT_TRUE(fonts.build_aside());
    ASSERT_TRUE(fonts.take_aside());
    EXPECT_FLOAT_EQ(fonts.font("text", 20.0f)->FontSize, 24.0f);
}

TEST_F(ZoomFonts, ZoomingOutBelowTheDesktopsScaleBuildsSmallerFonts) {
    fonts.rescale(0.5f);
    ASSERT_TRUE(fonts.claim_aside());
    ASSERT_TRUE(fonts.build_aside());
    ASSERT_TRUE(fonts.take_aside());
    ImFont* font = fonts.font("text", 20.0f);
    EXPECT_FLOAT_EQ(font->FontSize, 10.0f);
    EXPECT_FLOAT_EQ(font->FontSize * font->Scale, 20.0f);
}

}  // namespace
}  // namespace kivo::shell
