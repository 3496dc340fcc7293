// Ending kivo at any moment of its start: SIGTERM or the tray's Quit while the
// window, the fonts and GTK's widgets are still being built ends with status 0
// and without a sanitizer report.

#include <gtest/gtest.h>

#include <signal.h>

#include <fstream>
#include <string>
#include <thread>

#include "kivo_fixture.hpp"
#include "test_support/process.hpp"
#include "tray_menu.hpp"

namespace kivo::e2e {
namespace {

// What the sanitizers write when they find something.
constexpr const char* kSanitizerReports[] = {"ERROR: AddressSanitizer", "runtime error", "LeakSanitizer"};

std::string first_report(const std::string& err) {
    for (const char* report : kSanitizerReports)
        if (err.find(report) != std::string::npos) return report;
    return {};
}

// True once `pid` catches SIGTERM: from then on a signal is the program's to
// handle, while before it the kernel's default ends the process.
bool catches_sigterm(pid_t pid) {
    std::ifstream status("/proc/" + std::to_string(pid) + "/status");
    for (std::string line; std::getline(status, line);) {
        if (!line.starts_with("SigCgt:")) continue;
        const unsigned long long caught = std::stoull(line.substr(7), nullptr, 16);
        return (caught >> (SIGTERM - 1)) & 1U;
    }
    return false;
}

class ShutdownTest : public KivoTest, public ::testing::WithParamInterface<int> {};

// Each test takes seven moments, 50 ms apart, from its first one, so that the
// three of them cover 0 to 1000 ms side by side on three displays.
TEST_P(ShutdownTest, SigtermWhileStartingEndsWithZeroAndNoReport) {
    for (int step = 0; step < 7; ++step) {
        const auto delay = std::chrono::milliseconds(GetParam() + 50 * step);
        SCOPED_TRACE("SIGTERM " + std::to_string(delay.count()) + " ms after start");
        ASSERT_TRUE(start_kivo());
        const pid_t pid = kivo_pid();
        ASSERT_GT(pid, 0);
        ASSERT_TRUE(test_support::wait_until([&] { return catches_sigterm(pid); }))
            << "kivo never started to catch SIGTERM";
        // The moment of the signal is what this test chooses, not a wait for a result.
        std::this_thread::sleep_for(delay);
        ::kill(pid, SIGTERM);
        EXPECT_EQ(wait_for_exit(), 0);
        const std::string err = kivo_stderr();
        EXPECT_EQ(first_report(err), "") << err;
        if (HasFailure()) return;
    }
}

INSTANTIATE_TEST_SUITE_P(FromStartToOneSecond, ShutdownTest, ::testing::Values(0, 350, 700),
                         [](const auto& info) { return "From" + std::to_string(info.param) + "ms"; });

// The tray's Quit as early as it can be given: as soon as the menu is on the bus.
TEST_F(KivoTest, QuitFromTheTrayAtOnceAfterStartEndsWithZeroAndNoReport) {
    for (int round = 0; round < 3; ++round) {
        SCOPED_TRACE("round " + std::to_string(round));
        ASSERT_TRUE(start_kivo());
        const pid_t pid = kivo_pid();
        ASSERT_GT(pid, 0);
        auto menu = TrayMenu::find(pid);
        ASSERT_TRUE(menu.has_value()) << "kivo's tray menu is not on its session bus";
        // The menu is on the bus before all its items are, and the reply to
        // the click that quits may never come: kivo is gone by then.
        ASSERT_TRUE(test_support::wait_until([&] { return menu->click("Quit Kivo") || kivo_pid(0ms) <= 0; }))
            << menu->layout();
        EXPECT_EQ(wait_for_exit(), 0);
        const std::string err = kivo_stderr();
        EXPECT_EQ(first_report(err), "") << err;
        if (HasFailure()) return;
    }
}

}  // namespace
}  // namespace kivo::e2e
