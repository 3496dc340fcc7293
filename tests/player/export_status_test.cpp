// What the UI makes of an export's outcome, and the list of exports that
// outlived their player.

#include <gtest/gtest.h>

#include "core/thread.hpp"
#include "player/export.hpp"

namespace kivo::player {
namespace {

// Both ends of an export without the thread between them: the test sends the outcome itself, and
// the handle is what the player would poll.
struct Pair {
    Sender<Result<ExportSaved>> outcome;
    ExportHandle handle;
};

Pair export_pair() {
    auto c = channel<Result<ExportSaved>>();
    // The cancel flag is shared, so a test can keep a pointer to it after the handle has been
    // moved away.
    return {std::move(c.sender),
            ExportHandle{std::move(c.receiver), Clock::Instant{}, std::make_shared<std::atomic<bool>>(false)}};
}

std::string describe(const ExportStatus& status) {
    // There is an overload for each status and no catch-all, so a status added to the variant
    // stops this from compiling until it is given a text.
    struct {
        std::string operator()(const export_status::Running&) const { return "running"; }
        std::string operator()(const export_status::Saved& s) const {
            return fmt::format("saved {} {}", s.path.string(), s.frames_left_out);
        }
        std::string operator()(const export_status::Cancelled&) const { return "cancelled"; }
        std::string operator()(const export_status::Failed& f) const { return "failed " + f.text; }
    } visit;
    return std::visit(visit, status);
}

TEST(ExportStatus, PollTurnsTheOutcomeIntoAStatus) {
    // Hangup is a sender that goes away without an outcome, as when the export's thread ends
    // early.
    enum class Send { Nothing, Saved, Error, Hangup };
    const struct {
        Send send;
        bool cancel;
        const char* status;
    } cases[] = {
        {Send::Nothing, false, "running"},
        {Send::Nothing, true, "running"},
        {Send::Saved, false, "saved /v/a.mp4 2"},
        {Send::Saved, true, "saved /v/a.mp4 2"},  // already in place before the cancel was seen
        {Send::Error, false, "failed Saving failed: can't save /v/a.mp4: No space left on device"},
        {Send::Error, true, "cancelled"},
        {Send::Hangup, false, "failed Saving failed: the export stopped unexpectedly"},
        {Send::Hangup, true, "cancelled"},
    };
    for (const auto& c : cases) {
        Pair p = export_pair();
        // Set before the outcome is sent, since the flag changes how the outcome is read: an error
        // or a hangup then counts as cancelled, while a finished save stays saved. With no outcome
        // yet, the status is still running.
        p.handle.cancel->store(c.cancel);
        if (c.send == Send::Saved) p.outcome.send(ExportSaved{"/v/a.mp4", 2});
        if (c.send == Send::Error)
            p.outcome.send(fail(Error("No space left on device").context("can't save /v/a.mp4")));
        // Assigning an empty sender destroys the one that was held, which closes the channel with
        // nothing in it.
        if (c.send == Send::Hangup) p.outcome = {};
        EXPECT_EQ(describe(poll_export(p.handle)), c.status) << int(c.send) << " " << c.cancel;
    }
}

TEST(ExportStatus, SavedNoticeTellsOfFramesLeftOut) {
    EXPECT_EQ(saved_notice({"/v/Kivo a.mp4", 0}), "Saved Kivo a.mp4");
    EXPECT_EQ(saved_notice({"/v/Kivo a.gif", 3}), "Saved Kivo a.gif — 3 frames failed to decode and were left out");
    // The file name has a byte that is not valid UTF-8, and the notice replaces it so that the
    // text can be shown.
    EXPECT_EQ(saved_notice({"/v/Kivo a\xff.gif", 0}), "Saved Kivo a\uFFFD.gif");
}

TEST(RunningExports, FinishedOnesAreTakenOutInOrder) {
    RunningExports running;
    Pair first = export_pair(), second = export_pair(), third = export_pair();
    running.add(std::move(first.handle));
    running.add(std::move(second.handle));
    running.add(std::move(third.handle));
    EXPECT_TRUE(running.take_finished().empty());

    // The third export finishes before the first, but the results come in the order in which the
    // exports were added.
    third.outcome.send(fail("disk full"));
    first.outcome.send(ExportSaved{"/v/b.gif", 0});
    std::vector<std::string> got;
    for (const auto& s : running.take_finished()) got.push_back(describe(s));
    EXPECT_EQ(got, (std::vector<std::string>{"saved /v/b.gif 0", "failed Saving failed: disk full"}));
    EXPECT_TRUE(running.take_finished().empty());

    // A hangup counts as finished too; otherwise such an export would stay in the list for good.
    second.outcome = {};
    ASSERT_EQ(running.take_finished().size(), 1u);
    EXPECT_TRUE(running.take_finished().empty());
}

TEST(RunningExports, CancelAndWaitCancelsEveryOneAndWaitsForItsOutcome) {
    RunningExports running;
    Pair a = export_pair(), b = export_pair();
    // Copied out first, because the handles are moved into the list below and the test still needs
    // the flags.
    const auto a_cancel = a.handle.cancel, b_cancel = b.handle.cancel;
    running.add(std::move(a.handle));
    running.add(std::move(b.handle));
    // Each export answers only once it was told to cancel.
    std::atomic<int> answered = 0;
    auto answer = [&](Sender<Result<ExportSaved>> outcome, std::shared_ptr<std::atomic<bool>> cancel) {
        return spawn("export", [&answered, outcome = std::move(outcome), cancel] {
            // Blocks until the flag is no longer false. A thread already asleep here needs a
            // notify as well as the store, so cancel_and_wait has to do both.
            cancel->wait(false);
            // Counted before the send, so whoever has received both outcomes is sure to read 2.
            ++answered;
            outcome.send(fail("saving was cancelled"));
        });
    };
    auto ta = answer(std::move(a.outcome), a_cancel);
    auto tb = answer(std::move(b.outcome), b_cancel);
    running.cancel_and_wait(std::chrono::steady_clock::now() + std::chrono::minutes(5));
    EXPECT_TRUE(a_cancel->load());
    EXPECT_TRUE(b_cancel->load());
    // Read before the joins on purpose: after them the count would be 2 even if cancel_and_wait
    // had not waited.
    EXPECT_EQ(answered.load(), 2);  // both outcomes had arrived
    EXPECT_TRUE(ta.join());
    EXPECT_TRUE(tb.join());
    EXPECT_TRUE(running.take_finished().empty());  // taken out, outcomes dropped
}

TEST(RunningExports, CancelAndWaitGivesUpAtTheDeadline) {
    RunningExports running;
    Pair silent = export_pair();
    const auto cancel = silent.handle.cancel;
    running.add(std::move(silent.handle));
    // The deadline has already come, so the flag is set but no answer is waited for.
    running.cancel_and_wait(std::chrono::steady_clock::now());  // never answers: returns all the same
    EXPECT_TRUE(cancel->load());
    // The export that never answered is gone from the list as well, not just those that finished.
    EXPECT_TRUE(running.take_finished().empty());
}

}  // namespace
}  // namespace kivo::player
