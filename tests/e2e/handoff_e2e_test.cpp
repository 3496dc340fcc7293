#include <fstream>

#include <gtest/gtest.h>

#include "kivo_fixture.hpp"
#include "test_support/process.hpp"

namespace kivo::e2e {
namespace {

// A second kivo started with a file, in the same user session as the first.
class HandOffTest : public KivoTest {
protected:
    ChildProcess start_second(const std::filesystem::path& file, const std::string& name) {
        SpawnOptions options;
        options.argv = {std::getenv("KIVO_BINARY"), file.string()};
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
