// Ctrl+V in a text field (the library's search box): the clipboard's text is
// read off the UI thread and typed into the field when it arrives, and with
// an owner that offers text and never sends it, the window goes on painting
// and taking keys, and SIGTERM ends the program. Ctrl+C there: a clipboard
// manager that never takes the copy at the end does not keep the program.

#include <gtest/gtest.h>

#include <stdlib.h>

#include <fstream>

#include "core/image.hpp"
#include "editor_screen.hpp"
#include "kivo_fixture.hpp"
#include "test_support/clipboard_owner.hpp"
#include "test_support/process.hpp"

namespace kivo::e2e {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using test_support::ClipboardOwner;
using test_support::OwnerScript;

constexpr auto kHold = 400ms;

struct Colour {
    std::uint8_t r, g, b;
};
constexpr Colour kRed{220, 40, 40}, kGreen{40, 200, 60};

class TextFieldPasteE2e : public KivoTest {
protected:
    // Two captures, the red one the newest, shown in the library strip.
    void start() {
        picture("Kivo red.png", kRed, 100);
        picture("Kivo green.png", kGreen, 200);
        ASSERT_TRUE(start_kivo());
        auto window = x11().wait_for_window("Kivo", kWindowTimeout);
        ASSERT_TRUE(window);
        w_ = *window;
        ASSERT_TRUE(test_support::wait_until([&] { return first_tile_shows(kRed); }, kWindowTimeout))
            << "see " << save_screenshot("library-not-shown");
        // The search box takes the keyboard.
        click_at(x11(), w_.x + 1122, w_.y + 698);
    }
    void picture(const std::string& name, Colour c, int age) {
        fs::create_directories(save_dir());
        const fs::path path = save_dir() / name;
        save_png(RgbaImage::filled(640, 400, 0xFF000000u | c.b << 16 | c.g << 8 | c.r), path);
        fs::last_write_time(path, fs::file_time_type::clock::now() - std::chrono::seconds(age));
    }
    bool first_tile_shows(Colour c) {
        const RgbaImage pixel = x11().grab(w_.x + 16 + 78, w_.y + w_.height - 168 + 10 + 34 + 8 + 50, 1, 1);
        return std::abs(pixel.pixels[0] - c.r) < 8 && std::abs(pixel.pixels[1] - c.g) < 8 &&
               std::abs(pixel.pixels[2] - c.b) < 8;
    }
    TopLevel w_;
};

TEST_F(TextFieldPasteE2e, PastedTextArrivesInTheSearchBox) {
    start();
    ::setenv("DISPLAY", display().c_str(), 1);
    const fs::path text = home() / "text";
    std::ofstream(text) << "green";
    ASSERT_EQ(test_support::run_process({"xclip", "-selection", "clipboard", "-i"}, text, test_support::Output::Discard)
                  .status,
              0);
    ASSERT_TRUE(test_support::wait_until([] {
        return test_support::run_process({"xclip", "-selection", "clipboard", "-o"}).out == "green";
    }));
    x11().key("v", {"Control_L"}, kHold);
    EXPECT_TRUE(test_support::wait_until([&] { return first_tile_shows(kGreen); }, kWindowTimeout))
        << "the search did not take the pasted text; see " << save_screenshot("not-pasted");
    save_screenshot("pasted");
    EXPECT_EQ(stop_kivo(), 0);
}

TEST_F(TextFieldPasteE2e, AStalledOwnerLeavesTheWindowTakingKeys) {
    start();
    ClipboardOwner owner(display(), {.targets = {"UTF8_STRING", "STRING"},
                                     .answer = OwnerScript::Answer::Never,
                                     .touch_instead = true,
                                     .touch_for = 10min});
    ASSERT_TRUE(owner.owns());
    x11().key("v", {"Control_L"}, kHold);
    ASSERT_TRUE(test_support::wait_until([&] { return owner.requests() > 0; }, kWindowTimeout))
        << "the paste did not ask the clipboard's owner for its text";
    x11().type("GREEN");
    EXPECT_TRUE(test_support::wait_until([&] { return first_tile_shows(kGreen); }, kWindowTimeout))
        << "the window took no keys while the clipboard's owner stalls; see " << save_screenshot("no-keys");
    EXPECT_EQ(stop_kivo(), 0) << "SIGTERM did not end kivo while the clipboard's owner stalls";
}

// A copy from the search box leaves the clipboard with the window system,
// which hands it to the desktop's clipboard manager as the program ends. A
// manager that takes that request and never answers keeps the program only a
// few seconds, and the log says so.
TEST_F(TextFieldPasteE2e, AClipboardManagerThatNeverAnswersDoesNotKeepKivoFromEnding) {
    start();
    x11().type("green");
    ASSERT_TRUE(test_support::wait_until([&] { return first_tile_shows(kGreen); }, kWindowTimeout))
        << "the search did not take the typed text; see " << save_screenshot("not-typed");
    x11().key("a", {"Control_L"}, kHold);
    x11().key("c", {"Control_L"}, kHold);
    ::setenv("DISPLAY", display().c_str(), 1);
    ASSERT_TRUE(test_support::wait_until([] {
        return test_support::run_process({"xclip", "-selection", "clipboard", "-o"}).out == "green";
    })) << "the search box's copy did not reach the clipboard";
    ClipboardOwner manager(display(), {.selection = "CLIPBOARD_MANAGER",
                                       .targets = {"SAVE_TARGETS"},
                                       .answer = OwnerScript::Answer::Never});
    ASSERT_TRUE(manager.owns());
    EXPECT_EQ(stop_kivo(), 0) << "a clipboard manager that never answers kept kivo from ending";
    EXPECT_GT(manager.requests(), 0u) << "kivo did not hand the clipboard to the manager";
    EXPECT_NE(kivo_stderr().find("the clipboard manager did not take the clipboard"), std::string::npos)
        << kivo_stderr();
}

}  // namespace
}  // namespace kivo::e2e
