/*
 * Tests when UpdateChecker launches a check and what it reports, with no network and no waiting.
 * Time comes from a FakeClock, and the fixture's launch function gives the checker the receiving
 * end of a channel while the fixture keeps the sender. A test calls schedule or start, ends the
 * check with finish and takes the outcome with poll. One check runs at a time, so a single sender
 * is enough.
 */
#include "update/check.hpp"

#include <chrono>

#include <gtest/gtest.h>

#include "core/version.hpp"

namespace kivo::update {
namespace {

using namespace std::chrono_literals;

// Checks that finish when the test says so: each launch hands the test the sending end.
class Checker : public ::testing::Test {
protected:
    UpdateChecker::Launch launch() {
        return [this] {
            ++launches_;
            auto [sender, receiver] = channel<CheckResult>();
            sender_ = std::move(sender);
            return RunningCheck{std::move(receiver), {}};
        };
    }
    void finish(CheckResult result) {
        sender_.send(std::move(result));
        // Dropping the sender closes the channel as a finished worker would; the result already
        // sent can still be received.
        sender_ = {};
    }
    Latest newer() const { return Latest{"9.0.0", "Big", {}}; }

    FakeClock clock_{Clock::WallTime{} + 1000h};
    Sender<CheckResult> sender_;
    int launches_ = 0;
    // Declared last because it is built from clock_, and its launch function writes to launches_
    // and sender_ through `this`.
    UpdateChecker checker_{clock_, launch()};
};

TEST_F(Checker, FirstCheckFiveSecondsAfterStartThenDaily) {
    const auto start = clock_.wall_now();
    EXPECT_EQ(checker_.next_due(), start + 5s);
    EXPECT_EQ(checker_.schedule(true), std::optional<Clock::WallTime::duration>(5s));
    clock_.advance(3s);
    // A repaint when the rest has passed, so an idle window still wakes for it.
    EXPECT_EQ(checker_.schedule(true), std::optional<Clock::WallTime::duration>(2s));
    EXPECT_EQ(launches_, 0);
    clock_.advance(2s);
    // Due exactly now counts as due: the check starts and there is no wait to return.
    EXPECT_EQ(checker_.schedule(true), std::nullopt);
    EXPECT_EQ(launches_, 1);
    EXPECT_EQ(checker_.next_due(), start + 5s + 86'400s);
    finish(UpToDate{});
    // Taking the result ends the running check; until then the next one could not start.
    ASSERT_TRUE(checker_.poll().has_value());
    clock_.advance(86'400s + 7s);  // past due: starts, due a day after this start
    checker_.schedule(true);
    EXPECT_EQ(launches_, 2);
    // Counted from the actual start, 7 s late, and not from the missed due time.
    EXPECT_EQ(checker_.next_due(), clock_.wall_now() + 86'400s);
}

TEST_F(Checker, OffKeepsTheDueTimeAndStartsWhenTurnedOnAgain) {
    const auto due = checker_.next_due();
    clock_.advance(60s);
    // While off there is nothing to wake up for, so no delay is returned even though the check is
    // overdue.
    EXPECT_EQ(checker_.schedule(false), std::nullopt);
    EXPECT_EQ(checker_.next_due(), due);
    EXPECT_EQ(launches_, 0);
    // 60 s have passed and the check was due after 5 s, so it starts at once.
    checker_.schedule(true);
    EXPECT_EQ(launches_, 1);
}

TEST_F(Checker, ManualChecksMoveNothingAndOneCheckRunsAtATime) {
    const auto due = checker_.next_due();
    checker_.start(true);
    EXPECT_EQ(checker_.next_due(), due);
    // Ignored while the manual check runs; it does not turn that check into an automatic one
    // either, as report->manual shows below.
    checker_.start(false);
    EXPECT_EQ(launches_, 1);
    // An automatic check falling due meanwhile starts nothing but still moves the due time.
    clock_.advance(10s);
    checker_.schedule(true);
    EXPECT_EQ(launches_, 1);
    EXPECT_EQ(checker_.next_due(), clock_.wall_now() + 86'400s);
    EXPECT_FALSE(checker_.poll().has_value());
    finish(UpToDate{});
    const auto report = checker_.poll();
    ASSERT_TRUE(report.has_value());
    EXPECT_TRUE(report->manual);
    EXPECT_FALSE(checker_.running());
}

TEST_F(Checker, AnAutomaticCheckAskedForByHandBecomesManual) {
    clock_.advance(5s);
    checker_.schedule(true);
    // Launches nothing new but marks the running check as manual, so its result will be announced.
    checker_.start(true);
    EXPECT_EQ(launches_, 1);
    finish(NewerFound{newer()});
    const auto report = checker_.poll();
    ASSERT_TRUE(report.has_value());
    EXPECT_TRUE(report->manual);
    EXPECT_TRUE(report->clear_dismissed);
    EXPECT_EQ(report->notice, Notice::done("Kivo 9.0.0 is available"));
}

TEST_F(Checker, ReportsPerResultAndKind) {
    struct Case {
        bool manual;
        CheckResult result;
        std::optional<Notice> notice;
        bool clear_dismissed;
    };
    // Automatic checks end without a notice whatever the result. clear_dismissed is set only where
    // a manual check finds a newer version.
    const Case cases[] = {
        {true, NewerFound{newer()}, Notice::done("Kivo 9.0.0 is available"), true},
        {false, NewerFound{newer()}, std::nullopt, false},
        {true, UpToDate{}, Notice::done(fmt::format("Kivo {} is the latest version", kVersion)), false},
        {false, UpToDate{}, std::nullopt, false},
        {true, CheckFailed{"no network"}, Notice::failed("Couldn't check for updates: no network"), false},
        {false, CheckFailed{"no network"}, std::nullopt, false},
    };
    // The rows share one checker, so each must leave it idle for the next start to launch.
    for (const auto& c : cases) {
        checker_.start(c.manual);
        finish(c.result);
        const auto report = checker_.poll();
        ASSERT_TRUE(report.has_value());
        EXPECT_EQ(report->result, c.result);
        EXPECT_EQ(report->manual, c.manual);
        EXPECT_EQ(report->notice, c.notice);
        EXPECT_EQ(report->clear_dismissed, c.clear_dismissed);
        // A report is handed over once.
        EXPECT_FALSE(checker_.poll().has_value());
    }
}

TEST_F(Checker, AWorkerEndingWithoutAResultIsForgotten) {
    checker_.start(true);
    // The channel closes with nothing sent, as when a worker dies.
    sender_ = {};
    EXPECT_FALSE(checker_.poll().has_value());
    EXPECT_FALSE(checker_.running());
    // Would be ignored if the lost check still counted as running.
    checker_.start(false);
    EXPECT_EQ(launches_, 2);
}

TEST(CheckFailedNotice, CutsLongReasonsToSixtyCharacters) {
    const std::string sixty(60, 'r');
    EXPECT_EQ(check_failed_notice(sixty), "Couldn't check for updates: " + sixty);
    // At 61 characters the reason is cut to 59 plus the ellipsis, 60 in all; exactly 60 is left
    // whole.
    EXPECT_EQ(check_failed_notice(sixty + "s"), "Couldn't check for updates: " + std::string(59, 'r') + "…");
    // Characters, not bytes.
    std::string wide;
    // Each of these letters takes two bytes in UTF-8: 61 characters are 122 bytes, and a cut by
    // bytes could split one.
    for (int i = 0; i < 61; ++i) wide += "é";
    std::string cut;
    for (int i = 0; i < 59; ++i) cut += "é";
    EXPECT_EQ(check_failed_notice(wide), "Couldn't check for updates: " + cut + "…");
}

}  // namespace
}  // namespace kivo::update
