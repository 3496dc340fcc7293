#include <fstream>
#include <thread>

#include <gtest/gtest.h>

#include "app/jobs.hpp"
#include "app/recording_session.hpp"
#include "core/fatal.hpp"
#include "fake_shell.hpp"
#include "library/naming.hpp"

namespace kivo::app {
namespace {

using namespace std::chrono_literals;
using SteadyClock = std::chrono::steady_clock;

// A session whose writer writes its file after `delay` and gives `result`.
RecordingSession session_writing(const std::filesystem::path& path, std::chrono::milliseconds delay,
                                 std::function<Result<RecordingSaved>()> result) {
    RecordingSession session;
    session.path = path;
    session.writer = spawn("writer", [path, delay, result = std::move(result)] {
        std::this_thread::sleep_for(delay);
        std::ofstream(path) << "video";
        return result();
    });
    return session;
}

RecordingOutcome poll_until_done(RecordingSession& session) {
    for (int i = 0; i < 500; ++i) {
        RecordingOutcome outcome = session.poll_finished();
        if (!std::holds_alternative<recording::Pending>(outcome)) return outcome;
        std::this_thread::sleep_for(10ms);
    }
    return recording::Pending{};
}

class FinishTest : public ::testing::Test {
protected:
    test_support::TempDir dir;
    std::filesystem::path video = dir.path() / "Kivo.mp4";
};

TEST_F(FinishTest, PollingTellsHowTheWriterEnded) {
    auto saved = session_writing(video, 50ms, [this]() -> Result<RecordingSaved> {
        return RecordingSaved{video, "the disk is full"};
    });
    EXPECT_TRUE(std::holds_alternative<recording::Pending>(saved.poll_finished()));
    auto outcome = poll_until_done(saved);
    ASSERT_TRUE(std::holds_alternative<recording::Saved>(outcome));
    EXPECT_EQ(std::get<recording::Saved>(outcome).stopped_early, "the disk is full");
    EXPECT_TRUE(std::holds_alternative<recording::Pending>(saved.poll_finished())) << "collected once";

    auto failed = session_writing(video, 0ms, []() -> Result<RecordingSaved> { return fail("no encoder"); });
    outcome = poll_until_done(failed);
    ASSERT_TRUE(std::holds_alternative<recording::Failed>(outcome));
    EXPECT_EQ(std::get<recording::Failed>(outcome).error.full(), "no encoder");

    auto panicked = session_writing(video, 0ms, []() -> Result<RecordingSaved> {
        KIVO_CHECK(false, "broken frame");
        return fail("unreachable");
    });
    outcome = poll_until_done(panicked);
    ASSERT_TRUE(std::holds_alternative<recording::Failed>(outcome));
    EXPECT_EQ(std::get<recording::Failed>(outcome).error.full(), "encoder panicked");
}

TEST_F(FinishTest, ADiscardedRecordingsFileIsDeletedOnceTheWriterEnds) {
    auto session = session_writing(video, 50ms, [this]() -> Result<RecordingSaved> { return RecordingSaved{video}; });
    session.flags->discard = true;
    ASSERT_TRUE(session.finish_by(SteadyClock::now() + 10s));
    EXPECT_TRUE(session.flags->stop);
    EXPECT_FALSE(std::filesystem::exists(video));
}

// The recording writes its part file; the final name is an empty reservation
// until the file is moved there.
TEST_F(FinishTest, AFailedOrDiscardedRecordingLeavesNeitherItsPartFileNorItsReservation) {
    for (const bool discard : {false, true}) {
        std::ofstream(video).flush();
        const std::filesystem::path part = library::part_path(video);
        RecordingSession session;
        session.path = video;
        session.flags->discard = discard;
        session.writer = spawn("writer", [part]() -> Result<RecordingSaved> {
            std::ofstream(part) << "half a video";
            return fail("the encoder broke");
        });
        const RecordingOutcome outcome = poll_until_done(session);
        EXPECT_EQ(std::holds_alternative<recording::Discarded>(outcome), discard);
        EXPECT_EQ(std::holds_alternative<recording::Failed>(outcome), !discard);
        EXPECT_FALSE(std::filesystem::exists(part)) << discard;
        EXPECT_FALSE(std::filesystem::exists(video)) << discard;
    }
}

TEST_F(FinishTest, WaitingForARecordingEndsAtItsDeadline) {
    auto session = session_writing(video, 2s, [this]() -> Result<RecordingSaved> { return RecordingSaved{video}; });
    const auto start = SteadyClock::now();
    EXPECT_FALSE(session.finish_by(start + 200ms));
    EXPECT_LT(SteadyClock::now() - start, 1500ms);
    EXPECT_TRUE(session.finish_by(SteadyClock::now() + 10s));
}

TEST(JobsTest, CancellingSharesOneDeadlineAmongAllJobs) {
    Jobs jobs;
    std::vector<Sender<JobOutcome>> workers;  // never answer
    std::vector<std::shared_ptr<std::atomic<bool>>> flags;
    for (int i = 0; i < 2; ++i) {
        auto [tx, rx] = channel<JobOutcome>();
        BackgroundJob job{std::move(rx)};
        flags.push_back(job.cancel);
        workers.push_back(std::move(tx));
        jobs.add(std::move(job));
    }
    const auto start = SteadyClock::now();
    jobs.cancel_and_wait(start + 300ms);
    const auto took = SteadyClock::now() - start;
    EXPECT_GE(took, 290ms);
    EXPECT_LT(took, 550ms) << "300 ms in all, not each";
    for (auto& flag : flags) EXPECT_TRUE(*flag);
    EXPECT_TRUE(jobs.list.empty());
}

TEST(JobsTest, FinishedJobsLeaveTheListInOrderWithTheirOutcomes) {
    Jobs jobs;
    auto add = [&jobs] {
        auto [tx, rx] = channel<JobOutcome>();
        jobs.add(BackgroundJob{std::move(rx)});
        return std::move(tx);
    };
    auto saved = add();
    auto running = add();
    auto vanished = add();
    auto cancelled = add();
    saved.send(job::Saved{"/x/clip.gif"});
    vanished = {};
    cancelled.send(job::Cancelled{});

    const auto outcomes = jobs.take_finished();
    ASSERT_EQ(outcomes.size(), 3u);
    EXPECT_EQ(std::get<job::Saved>(outcomes[0]).path, "/x/clip.gif");
    EXPECT_EQ(std::get<job::Failed>(outcomes[1]).text, "the export stopped unexpectedly");
    EXPECT_TRUE(std::holds_alternative<job::Cancelled>(outcomes[2]));
    EXPECT_EQ(jobs.list.size(), 1u) << "the running one stays";
}

class AppFinishTest : public ::testing::Test, public testing::AppFixture {};

TEST_F(AppFinishTest, JobOutcomesBecomeNotices) {
    auto [tx, rx] = channel<JobOutcome>();
    app->jobs->add(BackgroundJob{std::move(rx)});
    tx.send(job::Saved{folder.path() / "Kivo clip.mp4"});
    frame();
    ASSERT_TRUE(app->toast);
    EXPECT_EQ(app->toast->text, "Saved Kivo clip.mp4");

    auto [tx2, rx2] = channel<JobOutcome>();
    app->jobs->add(BackgroundJob{std::move(rx2)});
    tx2.send(job::Failed{"Saving failed: disk full"});
    frame();
    EXPECT_EQ(app->toast->text, "Saving failed: disk full");
}

TEST_F(AppFinishTest, QuitWaitsForTheRecordingsFileThenEndsWithZero) {
    const auto video = folder.path() / "Kivo.mp4";
    app->mode = mode::SavingVideo{
        session_writing(video, 100ms, [video]() -> Result<RecordingSaved> { return RecordingSaved{video}; })};
    app->open_item = open::Player{video};
    app->command_sender().send(AppCommand::Quit);
    frame();
    EXPECT_TRUE(std::filesystem::exists(video)) << "the file was complete before the end";
    EXPECT_FALSE(is_open(app->open_item));
    EXPECT_EQ(exit_statuses, std::vector<int>{0});
}

}  // namespace
}  // namespace kivo::app
