// Notices in the real program look like what they report: "New from
// clipboard" with nothing on the clipboard did nothing, and its notice wears
// the failure's mark and colour, never the success tick, at the usual window
// size and at the smallest one.

#include <gtest/gtest.h>

#include "editor_screen.hpp"
#include "kivo_fixture.hpp"
#include "test_support/process.hpp"

namespace kivo::e2e {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

// The success tick's colour.
constexpr std::uint8_t kDone[] = {61, 214, 140};

class NoticesE2e : public KivoTest {
protected:
    void check_nothing_pasted_looks_like_a_failure(const std::string& size) {
        ASSERT_TRUE(start_kivo({}, {}));
        auto window = x11().wait_for_window("Kivo", kWindowTimeout);
        ASSERT_TRUE(window);
        const TopLevel& w = *window;
        // "New from clipboard": the middle one of the three buttons at the
        // library toolbar's right end.
        click_at(x11(), w.x + w.width - 69, w.y + w.height - 142);
        // The notice rests 186 points above the window's bottom edge, centred.
        const ScreenBox band{w.x + w.width / 2 - 300, w.y + w.height - 186 - 60, 600, 70};
        const auto screen = wait_for_failure_notice(x11(), band, 30s);
        ASSERT_TRUE(screen) << "no failure notice; see " << save_screenshot("no-notice-" + size) << kivo_stderr();
        save_png(*screen, artifacts_dir() / ("nothing-pasted-" + size + ".png"));
        const fs::path scratch = home() / "ocr";
        fs::create_directories(scratch);
        EXPECT_TRUE(find_word(*screen, "clipboard", scratch, band)) << "the notice says something else";
        EXPECT_FALSE(find_colour(*screen, kDone[0], kDone[1], kDone[2], band)) << "the success tick shows";
        EXPECT_EQ(stop_kivo(), 0);
    }
};

TEST_F(NoticesE2e, NothingToPasteLooksLikeAFailure) { check_nothing_pasted_looks_like_a_failure("1360x840"); }

// A screen on which the window opens at its smallest size, 1300 × 640.
class NoticesAtMinimumSizeE2e : public NoticesE2e {
protected:
    std::string screen() const override { return "1300x720x24"; }
};

TEST_F(NoticesAtMinimumSizeE2e, NothingToPasteLooksLikeAFailure) {
    check_nothing_pasted_looks_like_a_failure("1300x640");
}

}  // namespace
}  // namespace kivo::e2e
