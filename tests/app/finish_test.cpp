/*
 * Stands in for the recorder with a small thread that sleeps, writes a file and returns a chosen
 * result, then checks what the session makes of that ending. The first tests drive a session
 * directly, either by polling it or by waiting with a deadline. The last one places such a session
 * in the application, sends Quit and runs a single frame.
 */
#include <fstream>
#include <thread>

#include <gtest/gtest.h>

#include "core/fatal.hpp"
#include "fake_shell.hpp"
#include "library/naming.hpp"
#include "recording_ui/recording_session.hpp"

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
        // The temporary stream closes at the end of this statement, so the file is complete before
        // the result is returned.
        std::ofstream(path) << "video";
        return result();
    });
    return session;
}

// Polls up to 500 times, 10 ms apart, so a writer that never ends costs about five seconds and
// gives Pending instead of hanging the test. The first other outcome is returned at once, since a
// later poll would not give it again.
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
    // Must stay declared after `dir`, whose path its initialiser reads.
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
        // The failed check ends the writer without a result. The session then reports its own
        // fixed text, and "broken frame" does not appear in it.
        KIVO_CHECK(false, "broken frame");
        return fail("unreachable");
    });
    outcome = poll_until_done(panicked);
    ASSERT_TRUE(std::holds_alternative<recording::Failed>(outcome));
    EXPECT_EQ(std::get<recording::Failed>(outcome).error.full(), "encoder panicked");
}

TEST_F(FinishTest, ADiscardedRecordingsFileIsDeletedOnceTheWriterEnds) {
    auto session = session_writing(video, 50ms, [this]() -> Result<RecordingSaved> { return RecordingSaved{video}; });
    // This writer ignores the flag and still reports a saved file, so it is the session that has
    // to delete it. Waiting also raises `stop`, which the test never sets itself.
    session.flags->discard = true;
    ASSERT_TRUE(session.finish_by(SteadyClock::now() + 10s));
    EXPECT_TRUE(session.flags->stop);
    EXPECT_FALSE(std::filesystem::exists(video));
}

// The recording's name is reserved by its part file, which the writer fills;
// the final name appears only when the file is moved there.
TEST_F(FinishTest, AFailedOrDiscardedRecordingLeavesNeitherItsPartFileNorItsReservation) {
    // The writer fails the same way in both rounds; the flag alone decides between Discarded and
    // Failed.
    for (const bool discard : {false, true}) {
        const std::filesystem::path video = library::unique_capture_path(dir.path(), "mp4");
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
        EXPECT_FALSE(library::holds_reservation(video)) << discard;
    }
}

TEST_F(FinishTest, WaitingForARecordingEndsAtItsDeadline) {
    auto session = session_writing(video, 2s, [this]() -> Result<RecordingSaved> { return RecordingSaved{video}; });
    const auto start = SteadyClock::now();
    // The writer sleeps for 2 s, so a 200 ms wait gives up with false. The 1500 ms bound leaves
    // room for a slow machine yet stays below the writer's own delay. Giving up keeps the session
    // usable: the second wait collects it.
    EXPECT_FALSE(session.finish_by(start + 200ms));
    EXPECT_LT(SteadyClock::now() - start, 1500ms);
    EXPECT_TRUE(session.finish_by(SteadyClock::now() + 10s));
}

class AppFinishTest : public ::testing::Test, public testing::AppFixture {};

TEST_F(AppFinishTest, QuitWaitsForTheRecordingsFileThenEndsWithZero) {
    const auto video = folder.path() / "Kivo.mp4";
    app->mode = mode::SavingVideo{
        session_writing(video, 100ms, [video]() -> Result<RecordingSaved> { return RecordingSaved{video}; })};
    app->open_item = testing::player_item(video);
    app->command_sender().send(AppCommand::Quit);
    // One frame is enough, because handling Quit blocks until the writer's 100 ms are over. The
    // fixture records the exit status instead of ending the process, so the checks below can run.
    frame();
    EXPECT_TRUE(std::filesystem::exists(video)) << "the file was complete before the end";
    EXPECT_FALSE(is_open(app->open_item));
    EXPECT_EQ(exit_statuses, std::vector<int>{0});
}

}  // namespace
}  // namespace kivo::app
