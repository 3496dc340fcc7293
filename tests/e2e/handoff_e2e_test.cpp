#include <csignal>
#include <fstream>

#include <gtest/gtest.h>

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
