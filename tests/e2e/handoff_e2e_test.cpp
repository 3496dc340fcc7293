#include <csignal>
#include <cstdlib>
#include <fstream>

#include <gtest/gtest.h>

#include "core/image.hpp"
#include "kivo_fixture.hpp"
#include "test_support/process.hpp"

namespace kivo::e2e {
namespace {

// A second kivo started with a file, in the same user session as the first.
class HandOffTest : public KivoTest {
protected:
    // Without a file it starts a window of its own.
    ChildProcess start_second(const std::optional<std::filesystem::path>& file, const std::string& name) {
        SpawnOptions options;
        options.argv = {std::getenv("KIVO_BINARY")};
        if (file) options.argv.push_back(file->string());
        options.environment = kivo_environment();
        options.error = home() / (name + ".stderr");
        return ChildProcess::spawn(options);
    }

    std::filesystem::path make_picture(const std::string& name) {
        const auto folder = home() / "my pictures";
        std::filesystem::create_directories(folder);
        const auto path = folder / name;
        std::ofstream(path) << "a picture";
        return path;
    }

    // Whether the screen shows about `rgba`'s colour at a point.
    bool shows(int x, int y, std::uint32_t rgba) {
        const RgbaImage pixel = x11().grab(x, y, 1, 1);
        if (pixel.empty()) return false;
        for (int c = 0; c < 3; ++c)
            if (std::abs(int(pixel.pixels[c]) - int((rgba >> (8 * c)) & 0xFF)) >= 8) return false;
        return true;
    }

    bool first_logs(const std::string& text) {
        return test_support::wait_until([&] { return kivo_stderr().find(text) != std::string::npos; });
    }
};

TEST_F(HandOffTest, ASecondStartHandsItsFileToTheRunningInstanceAndEnds) {
    ASSERT_TRUE(start_kivo());
    ASSERT_TRUE(x11().wait_for_window("Kivo", kWindowTimeout).has_value());

    const auto picture = make_picture("shot one.png");
    ChildProcess second = start_second(picture, "second");
    const auto status = second.wait(kExitTimeout);
    ASSERT_TRUE(status.has_value()) << "the second start did not end";
    ASSERT_TRUE(WIFEXITED(*status));
    EXPECT_EQ(WEXITSTATUS(*status), 0);

    EXPECT_TRUE(first_logs("kivo::open_requests: asked to open " + picture.string() + "\n")) << kivo_stderr();
    EXPECT_EQ(read_text(home() / "second.stderr").find("asked to open"), std::string::npos)
        << "the second start queued the file itself";
    EXPECT_EQ(stop_kivo(), 0);
}

// The picture a second start hands over becomes a capture, and the library
// strip lists it by itself: after the hand-off nobody moves the pointer or
// presses a key. The library holds ten captures and the newest is open, and
// kivo has come to rest, so the hand-off brings no text whose letters the
// fonts have yet to build: nothing but the listing itself can ask for the
// frame that shows it.
TEST_F(HandOffTest, AHandedOffPictureIsListedWithNoInput) {
    constexpr std::uint32_t kRed = 0xFF2828DC, kGreen = 0xFF3CC828;  // RGBA, little-endian
    std::filesystem::create_directories(save_dir());
    for (int i = 0; i < 10; ++i) {
        const auto path = save_dir() / ("Kivo 2019-03-07 at 14.58.2" + std::to_string(i) + ".png");
        save_png(RgbaImage::filled(640, 400, kRed), path);
        std::filesystem::last_write_time(path,
                                         std::filesystem::file_time_type::clock::now() - std::chrono::minutes(20 - i));
    }
    ASSERT_TRUE(start_kivo());
    const auto window = x11().wait_for_window("Kivo", kWindowTimeout);
    ASSERT_TRUE(window);
    // The middle of the strip's first tile, the newest item's, and of the canvas.
    const int tile_x = window->x + 16 + 78, tile_y = window->y + window->height - 168 + 10 + 34 + 8 + 50;
    const int canvas_x = window->x + 420, canvas_y = window->y + 340;
    ASSERT_TRUE(test_support::wait_until([&] { return shows(tile_x, tile_y, kRed); }, kWindowTimeout))
        << "see " << save_screenshot("library-before");
    x11().click(tile_x, tile_y);
    ASSERT_TRUE(test_support::wait_until([&] { return shows(canvas_x, canvas_y, kRed); }, kWindowTimeout))
        << "the newest capture did not open; see " << save_screenshot("not-opened");
    x11().move_pointer(window->x + window->width - 20, window->y + 300);
    ASSERT_TRUE(comes_to_rest()) << "kivo keeps working";

    const auto picture = home() / "my pictures" / "handed.png";
    std::filesystem::create_directories(picture.parent_path());
    save_png(RgbaImage::filled(640, 400, kGreen), picture);
    ChildProcess second = start_second(picture, "second");
    const auto status = second.wait(kExitTimeout);
    ASSERT_TRUE(status.has_value() && WIFEXITED(*status)) << read_text(home() / "second.stderr");
    EXPECT_EQ(WEXITSTATUS(*status), 0);

    ASSERT_TRUE(test_support::wait_until([&] { return shows(canvas_x, canvas_y, kGreen); }, kWindowTimeout))
        << "the handed-off picture did not open; see " << save_screenshot("not-handed");
    EXPECT_TRUE(test_support::wait_until([&] { return shows(tile_x, tile_y, kGreen); }, kWindowTimeout))
        << "the handed-off picture is not listed; see " << save_screenshot("not-listed") << "\n"
        << kivo_stderr();
    save_screenshot("listed");
    EXPECT_EQ(stop_kivo(), 0);
}

TEST_F(HandOffTest, ANameThatIsNotUtf8ReachesTheRunningInstanceWhichStillAnswers) {
    ASSERT_TRUE(start_kivo());
    ASSERT_TRUE(x11().wait_for_window("Kivo", kWindowTimeout).has_value());

    // "café" as Latin-1 wrote it: the byte 0xE9 alone is no UTF-8.
    const auto picture = make_picture("caf\xe9.png");
    ChildProcess second = start_second(picture, "second");
    const auto status = second.wait(kExitTimeout);
    ASSERT_TRUE(status.has_value() && WIFEXITED(*status)) << "the second start did not end";
    EXPECT_EQ(WEXITSTATUS(*status), 0);
    EXPECT_TRUE(first_logs("kivo::open_requests: asked to open " + (home() / "my pictures").string() + "/caf\ufffd.png\n"))
        << kivo_stderr();
    EXPECT_EQ(read_text(home() / "second.stderr").find("asked to open"), std::string::npos)
        << "the second start queued the file itself";

    // The running instance still holds the socket: the next start hands off too.
    const auto next = make_picture("after.png");
    ChildProcess third = start_second(next, "third");
    const auto third_status = third.wait(kExitTimeout);
    ASSERT_TRUE(third_status.has_value() && WIFEXITED(*third_status)) << read_text(home() / "third.stderr");
    EXPECT_EQ(WEXITSTATUS(*third_status), 0);
    EXPECT_TRUE(first_logs("kivo::open_requests: asked to open " + next.string() + "\n")) << kivo_stderr();
    EXPECT_EQ(stop_kivo(), 0);
}

TEST_F(HandOffTest, ASecondInstanceLeavesTheRunningOnesSocketAlone) {
    ASSERT_TRUE(start_kivo());
    ASSERT_TRUE(x11().wait_for_window("Kivo", kWindowTimeout).has_value());
    // A second start without a file runs a window of its own, but may not
    // take the hand-off away from the first.
    ChildProcess second = start_second(std::nullopt, "second");
    ASSERT_TRUE(test_support::wait_until([&] {
        return read_text(home() / "second.stderr").find("another Kivo answers on") != std::string::npos;
    })) << read_text(home() / "second.stderr");

    const auto picture = make_picture("for the first.png");
    ChildProcess third = start_second(picture, "third");
    const auto status = third.wait(kExitTimeout);
    ASSERT_TRUE(status.has_value() && WIFEXITED(*status)) << read_text(home() / "third.stderr");
    EXPECT_EQ(WEXITSTATUS(*status), 0);
    EXPECT_TRUE(first_logs("kivo::open_requests: asked to open " + picture.string() + "\n")) << kivo_stderr();
    second.signal(SIGTERM);
    EXPECT_TRUE(second.wait(kExitTimeout).has_value());
    EXPECT_EQ(stop_kivo(), 0);
}

TEST_F(HandOffTest, AFileForAnInstanceThatHasEndedOpensInANewOne) {
    // The first instance leaves its socket file behind when it ends.
    ASSERT_TRUE(start_kivo());
    ASSERT_TRUE(x11().wait_for_window("Kivo", kWindowTimeout).has_value());
    EXPECT_EQ(stop_kivo(), 0);
    ASSERT_TRUE(std::filesystem::exists(home() / "runtime" / "Kivo" / "open.sock"));

    const auto picture = make_picture("shot two.png");
    ASSERT_TRUE(start_kivo({picture.string()}));
    ASSERT_TRUE(x11().wait_for_window("Kivo", kWindowTimeout).has_value());
    EXPECT_TRUE(first_logs("kivo::open_requests: asked to open " + picture.string() + "\n")) << kivo_stderr();

    // It replaced the dead socket and listens itself.
    const auto third = make_picture("shot three.png");
    ChildProcess next = start_second(third, "third");
    const auto status = next.wait(kExitTimeout);
    ASSERT_TRUE(status.has_value() && WIFEXITED(*status)) << read_text(home() / "third.stderr");
    EXPECT_EQ(WEXITSTATUS(*status), 0);
    EXPECT_TRUE(first_logs("kivo::open_requests: asked to open " + third.string() + "\n")) << kivo_stderr();
    EXPECT_EQ(kivo_stderr().find("won't reach it"), std::string::npos) << kivo_stderr();
    EXPECT_EQ(stop_kivo(), 0);
}

}  // namespace
}  // namespace kivo::e2e
