/*
 * Checks when a changed picture is saved in the background and what the editor reports afterwards.
 * An edit makes the editor dirty, a fake clock is moved on, and save_upkeep, called as once a
 * frame, puts a job in save_job when the wait is over. The job writes on a real thread, and a
 * later save_upkeep takes its answer, empties save_job and returns any notice. Tests therefore
 * move the fake clock for delays but poll in real time for answers.
 */
#include <gtest/gtest.h>

#include <thread>

#include "core/fatal.hpp"
#include "core/image_codecs.hpp"
#include "editor/save_worker.hpp"
#include "editor_fixtures.hpp"
#include "library/naming.hpp"
#include "test_support/files.hpp"
#include "test_support/temp_dir.hpp"

namespace kivo::editor {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using namespace testing;
using test_support::TempDir;

class Autosave : public ::testing::Test {
protected:
    void SetUp() override { set_clock(clock_); }
    // The clock is set outside the fixture, so it must be taken out again or it would carry over
    // into the next test.
    void TearDown() override { set_clock(nullptr); }

    Editor editor() { return Editor(dir / "shot.png", gradient(32, 32), std::nullopt, false, fixture.clipboard); }

    void edit(Editor& e) {
        e.push_undo();
        e.annotations.push_back(arrow({1, 1}, {20, 20}));
    }

    // Runs the upkeep until the running job has answered (the worker runs on a real thread).
    SaveUpkeep until_answered(Editor& e) {
        // At most 2,000 polls 5 ms apart, so a stuck worker fails the test after about ten seconds
        // instead of hanging it. The result returned is from the call that emptied save_job, the
        // one that carries the notice.
        for (int i = 0; i < 2000; ++i) {
            SaveUpkeep u = save_upkeep(e, false, wake);
            if (!e.save_job) return u;
            std::this_thread::sleep_for(5ms);
        }
        ADD_FAILURE() << "the save never answered";
        return {};
    }

    // The picture's part file taken by a folder makes every save fail.
    void block() { fs::create_directory(library::part_path(dir / "shot.png")); }
    // Plain remove is enough because block() leaves the folder empty; it would fail on a folder
    // with contents.
    void unblock() { fs::remove(library::part_path(dir / "shot.png")); }

    std::shared_ptr<FakeClock> clock_ = std::make_shared<FakeClock>();
    TempDir dir;
    Fixture fixture;
    int wakes = 0;
    Waker wake{[this](std::chrono::milliseconds) { ++wakes; }};
};

TEST_F(Autosave, OneSaveAfterQuickEdits) {
    Editor e = editor();
    for (int i = 0; i < 3; ++i) {
        edit(e);
        clock_->advance(500ms);
        // The wait is 1200 ms from the last edit: 500 ms have gone, 700 ms remain. Three rounds
        // take 1500 ms in all, so a wait counted from the first edit would already have saved.
        EXPECT_EQ(save_upkeep(e, false, wake).repaint_after, 700ms);
        EXPECT_FALSE(e.save_job);
    }
    clock_->advance(700ms);
    EXPECT_EQ(save_upkeep(e, false, wake).repaint_after, std::nullopt);
    ASSERT_TRUE(e.save_job);
    // The flag is cleared when the job starts, not when it ends, so an edit made meanwhile can set
    // it again.
    EXPECT_FALSE(e.dirty);
    EXPECT_FALSE(e.base_changed) << "it travels with the job";
    const SaveUpkeep done = until_answered(e);
    EXPECT_TRUE(done.library_changed);
    EXPECT_FALSE(done.notice);
    EXPECT_GE(wakes, 1);
    EXPECT_TRUE(fs::exists(library::companion_paths(e.path).original));
    EXPECT_FALSE(save_upkeep(e, false, wake).repaint_after) << "nothing left to save";
    EXPECT_FALSE(e.save_job);
}

TEST_F(Autosave, WaitsForTheGestureAndTheTextBox) {
    Editor e = editor();
    edit(e);
    // Far beyond the 1200 ms wait, so only the held button or the open text box can be holding the
    // save back.
    clock_->advance(5s);
    save_upkeep(e, true, wake);
    EXPECT_FALSE(e.save_job) << "a button is held";
    e.editing = 0;
    save_upkeep(e, false, wake);
    EXPECT_FALSE(e.save_job) << "a mark is being typed";
    e.editing.reset();
    save_upkeep(e, false, wake);
    EXPECT_TRUE(e.save_job);
    until_answered(e);
}

TEST_F(Autosave, EditsDuringASaveLeadToAnother) {
    Editor e = editor();
    edit(e);
    clock_->advance(2s);
    save_upkeep(e, false, wake);
    ASSERT_TRUE(e.save_job);
    edit(e);
    until_answered(e);
    // The finished save covered only the first edit, so its success must not clear the flag the
    // second one set.
    EXPECT_TRUE(e.dirty);
    clock_->advance(1200ms);
    save_upkeep(e, false, wake);
    EXPECT_TRUE(e.save_job);
    until_answered(e);
}

TEST_F(Autosave, AFailingSaveBacksOff) {
    Editor e = editor();
    block();
    edit(e);
    clock_->advance(2s);
    save_upkeep(e, false, wake);
    SaveUpkeep failed = until_answered(e);
    ASSERT_TRUE(failed.notice);
    // rfind with position 0 matches only at the start, so this tests the prefix and leaves the
    // system's reason free.
    EXPECT_EQ(failed.notice->text.rfind("Couldn't save: ", 0), 0u) << failed.notice->text;
    EXPECT_TRUE(failed.notice->failure());
    // Both flags were cleared at the start of the job; a failure has to set them again or the
    // changes would never be written.
    EXPECT_TRUE(e.dirty && e.base_changed);

    // 2 s, then 4 s, not every frame.
    EXPECT_EQ(save_upkeep(e, false, wake).repaint_after, 2s);
    EXPECT_FALSE(e.save_job);
    clock_->advance(2s);
    save_upkeep(e, false, wake);
    ASSERT_TRUE(e.save_job);
    until_answered(e);
    EXPECT_EQ(save_upkeep(e, false, wake).repaint_after, 4s);

    // An edit tries again by the ordinary rule, and a save that works ends the back-off.
    unblock();
    // Only 1200 ms pass after this edit, less than the 4 s back-off, so the save that starts is
    // due to the edit.
    edit(e);
    clock_->advance(1200ms);
    save_upkeep(e, false, wake);
    ASSERT_TRUE(e.save_job);
    until_answered(e);
    EXPECT_FALSE(e.dirty);
    EXPECT_FALSE(e.save_retry);
    EXPECT_TRUE(decode_png(test_support::read_bytes(library::companion_paths(e.path).original)));
}

TEST_F(Autosave, AWorkerThatDiesIsAFailure) {
    Editor e = editor();
    // With both flags down beforehand, finding them set at the end shows that the failure raised
    // them.
    e.dirty = false;
    e.base_changed = false;
    const FatalHook quiet = take_fatal_hook();
    set_fatal_hook([](const FatalInfo&) {});
    auto [sender, receiver] = channel<Result<void>>();
    // The thread owns the sender and dies without sending, so the failure has to be learnt from
    // the thread's end, not from a message.
    auto thread = spawn("editor_worker", [sender = std::move(sender)] { KIVO_CHECK(false, "out of luck"); });
    e.save_job = RunningSave{std::move(thread), std::move(receiver), false};
    const SaveUpkeep u = until_answered(e);
    set_fatal_hook(quiet);
    ASSERT_TRUE(u.notice);
    EXPECT_EQ(u.notice->text.rfind("Couldn't save: editor_worker panicked", 0), 0u) << u.notice->text;
    EXPECT_TRUE(u.notice->failure());
    EXPECT_TRUE(e.dirty && e.base_changed);
}

TEST_F(Autosave, CtrlSSavesAtOnceAndSaysSo) {
    Editor e = editor();
    // No edit is made and the clock stands still: the request alone starts the save.
    e.save_requested = true;
    save_upkeep(e, false, wake);
    ASSERT_TRUE(e.save_job);
    EXPECT_EQ(until_answered(e).notice, Notice::done("Saved to library"));

    block();
    e.save_requested = true;
    save_upkeep(e, false, wake);
    const SaveUpkeep failed = until_answered(e);
    ASSERT_TRUE(failed.notice);
    EXPECT_EQ(failed.notice->text.rfind("Save failed: ", 0), 0u) << failed.notice->text;
    EXPECT_TRUE(failed.notice->failure());
}

TEST_F(Autosave, SaveAfterAFailedBackgroundSaveWritesTheOriginalAgain) {
    Editor e = editor();
    ASSERT_TRUE(e.save());
    const fs::path original = library::companion_paths(e.path).original;
    // The temporary stream closes at the end of this statement, so the damage is on disk before
    // any save runs.
    std::ofstream(original) << "damaged";
    block();
    edit(e);
    start_background_save(e, wake, false);
    EXPECT_FALSE(e.base_changed);
    while (!e.save_job->thread.finished()) std::this_thread::sleep_for(5ms);
    // The folder goes only once the worker has finished, so the failure is certain. No upkeep has
    // run since, so save() itself meets the unread answer and must write the original again
    // although base_changed is false.
    unblock();
    ASSERT_TRUE(e.save());
    auto decoded = decode_png(test_support::read_bytes(original));
    EXPECT_TRUE(decoded);
}

}  // namespace
}  // namespace kivo::editor
