// Files dragged over the main window darken it and say what a drop does; the
// hint goes when the drag leaves, and when its source dies, not while the
// drag is held still. A test source plays the file manager's part of the
// drag (XDND).

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <optional>
#include <thread>

#include "editor_screen.hpp"
#include "kivo_fixture.hpp"
#include "test_support/process.hpp"
#include "xdnd_source.hpp"

namespace kivo::e2e {
namespace {

using test_support::wait_until;

class DropHintE2e : public KivoTest {
protected:
    void SetUp() override {
        KivoTest::SetUp();
        ASSERT_TRUE(start_kivo());
        const auto shown = x11().wait_for_window("Kivo", kWindowTimeout);
        ASSERT_TRUE(shown) << "no main window";
        window_ = *shown;
        // The home screen as it is before any drag.
        ASSERT_TRUE(wait_until([&] { return find_word(x11().grab(), "Capture", home(), box()).has_value(); }, 60s));
        plain_ = level();
    }

    ScreenBox box() const { return {window_.x, window_.y, window_.width, window_.height}; }
    // The window's mean brightness, 0 to 255.
    double level() {
        const RgbaImage shot = x11().grab(window_.x, window_.y, window_.width, window_.height);
        double sum = 0;
        for (std::uint32_t y = 0; y < shot.height; y += 4)
            for (std::uint32_t x = 0; x < shot.width; x += 4) {
                const std::uint8_t* p = shot.at(x, y);
                sum += (p[0] + p[1] + p[2]) / 3.0;
            }
        return sum / double(((shot.height + 3) / 4) * ((shot.width + 3) / 4));
    }
    // Where the window shows white, on the screen: all channels over 160,
    // where nothing under the layer is lighter than 105.
    std::optional<ScreenBox> white_box() {
        const RgbaImage shot = x11().grab(window_.x, window_.y, window_.width, window_.height);
        int left = window_.width, top = window_.height, right = -1, bottom = -1;
        for (std::uint32_t y = 0; y < shot.height; ++y)
            for (std::uint32_t x = 0; x < shot.width; ++x) {
                const std::uint8_t* p = shot.at(x, y);
                if (p[0] <= 160 || p[1] <= 160 || p[2] <= 160) continue;
                left = std::min(left, int(x)), right = std::max(right, int(x));
                top = std::min(top, int(y)), bottom = std::max(bottom, int(y));
            }
        if (right < 0) return std::nullopt;
        return ScreenBox{window_.x + left, window_.y + top, right - left + 1, bottom - top + 1};
    }
    // Black at 150 of 255 over everything leaves 105 of 255 of the light.
    bool darkened() { return level() < plain_ * 0.6; }
    bool plain() { return level() > plain_ * 0.9; }

    TopLevel window_;
    double plain_ = 0;
};

TEST_F(DropHintE2e, FilesOverTheWindowShowTheHintUntilTheyLeave) {
    XdndSource source(display(), window_.id);
    source.enter({"text/plain", "text/uri-list"});
    source.start_positions(window_.x + window_.width / 2, window_.y + window_.height / 2, 100ms);
    ASSERT_TRUE(wait_until([&] { return darkened(); })) << "no hint: " << level() << " of " << plain_;
    save_screenshot("drop-hint");
    // The white line of text is the only white left under the dark layer,
    // centred on the window at 22 points.
    const auto text = white_box();
    ASSERT_TRUE(text) << "no white text on the hint";
    EXPECT_NEAR(text->centre_x(), window_.x + window_.width / 2, 3);
    EXPECT_NEAR(text->centre_y(), window_.y + window_.height / 2, 5);
    EXPECT_GT(text->width, 180);
    EXPECT_LT(text->width, 320);
    EXPECT_GT(text->height, 14);
    EXPECT_LT(text->height, 30);
    // Around the words their card hides the home screen: one even colour
    // above and below the line, where the cards' labels would show through.
    const RgbaImage shot = x11().grab(text->x - 20, text->y - 12, text->width + 40, text->height + 24);
    int other = 0;
    for (std::uint32_t y = 0; y < shot.height; ++y) {
        if (y >= 8 && y < shot.height - 8) continue;  // the line itself
        for (std::uint32_t x = 0; x < shot.width; ++x) {
            const std::uint8_t* p = shot.at(x, y);
            if (std::abs(p[0] - 28) > 3 || std::abs(p[1] - 32) > 3 || std::abs(p[2] - 40) > 3) ++other;
        }
    }
    EXPECT_EQ(other, 0) << "what lies beneath reads through around the words; see " << save_screenshot("read-through");

    source.leave();
    EXPECT_TRUE(wait_until([&] { return plain(); })) << "the hint stayed after the drag left";
    EXPECT_EQ(stop_kivo(), 0);
}

// A long list of types is read from the source. A drag held still sends
// nothing while the pointer rests, and the hint stays as long as it lasts;
// a source that dies ends it, as does one that gives up the drag's selection
// though its window stays.
TEST_F(DropHintE2e, ADragHeldStillKeepsTheHintUntilItsSourceEndsIt) {
    const struct {
        const char* name;
        void (XdndSource::*end)();
    } endings[] = {
        {"the source dies", &XdndSource::vanish},
        {"the source disowns the selection but keeps its window", &XdndSource::disown},
    };
    for (const auto& ending : endings) {
        SCOPED_TRACE(ending.name);
        XdndSource source(display(), window_.id);
        source.enter({"text/plain", "text/html", "image/png", "text/uri-list"});
        source.start_positions(window_.x + 100, window_.y + 100, 100ms);
        ASSERT_TRUE(wait_until([&] { return darkened(); })) << "no hint: " << level() << " of " << plain_;
        source.stop_positions();
        // Wall time is the point here: the pointer rests, for longer than any
        // pause between two moves.
        std::this_thread::sleep_for(3s);
        EXPECT_TRUE(darkened()) << "the hint went while the drag was held still: " << level() << " of " << plain_;
        (source.*ending.end)();
        EXPECT_TRUE(wait_until([&] { return plain(); })) << "the hint stayed after the drag ended";
    }
    EXPECT_EQ(stop_kivo(), 0);
}

// Text dragged over the window is not a file: no hint.
TEST_F(DropHintE2e, ADragWithoutFilesShowsNoHint) {
    XdndSource source(display(), window_.id);
    source.enter({"text/plain", "UTF8_STRING"});
    source.start_positions(window_.x + 100, window_.y + 100, 100ms);
    // Long enough for many frames with the drag over the window.
    for (int i = 0; i < 15; ++i) {
        std::this_thread::sleep_for(100ms);
        ASSERT_TRUE(plain()) << "a hint for a drag without files";
    }
    source.leave();
    EXPECT_EQ(stop_kivo(), 0);
}

}  // namespace
}  // namespace kivo::e2e
