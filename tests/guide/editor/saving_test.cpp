/*
 * Checks how a guide editor gets its guide onto disk: autosave after a quiet spell, a background
 * job started on request, and save_now, which returns with the work done. A job begins in
 * start_save or autosave and its result is collected by poll_save, while the dirty flag, last_edit
 * and retry_pause govern when autosave may start another. Editor time comes from a fake clock that
 * tests advance by hand, but the job's thread runs in real time, so finish_job has to wait for it.
 */
#include <gtest/gtest.h>

#include <fstream>
#include <mutex>

#include "guide/editable_copy.hpp"
#include "guide/editor/guide_editor.hpp"
#include "guide/guide_fixtures.hpp"
#include "library/naming.hpp"
#include "test_support/files.hpp"
#include "test_support/process.hpp"
#include "test_support/temp_dir.hpp"

namespace kivo::guide::editor {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using guide::test::make_step;
using guide::test::solid_shot;

GuideDoc two_steps() {
    GuideDoc doc;
    doc.title = "Two";
    doc.steps.push_back(make_step(solid_shot(0xff0000ffu), "one"));
    doc.steps.push_back(make_step(solid_shot(0xff00ff00u), "two"));
    return doc;
}

// The wake-ups the editor asked for.
struct Wakes {
    // Guards delays, so the waker may be called from another thread while a test reads the list.
    std::mutex mutex;
    std::vector<std::chrono::milliseconds> delays;
    Waker waker() {
        // The callback holds a pointer to this object, so it must outlive any editor given the
        // waker. As a fixture member it outlives the editors local to a test.
        return Waker([this](std::chrono::milliseconds d) {
            std::lock_guard lock(mutex);
            delays.push_back(d);
        });
    }
    std::optional<std::chrono::milliseconds> last() {
        std::lock_guard lock(mutex);
        if (delays.empty()) return std::nullopt;
        return delays.back();
    }
};

class Saving : public ::testing::Test {
protected:
    // The clock is set outside the editor, so TearDown takes it out again and no later test runs
    // on this one's time.
    void SetUp() override { set_clock(fake); }
    void TearDown() override { set_clock(nullptr); }

    // Collects the running job's result, waiting for its thread in real time.
    PanelOutcome finish_job(GuideEditor& e) {
        PanelOutcome out;
        // Each round overwrites the outcome, and the loop stops at the poll that ended the job, so
        // the value returned is that job's own.
        EXPECT_TRUE(test_support::wait_until([&] {
            out = e.poll_save();
            return !e.saving();
        }));
        return out;
    }

    std::shared_ptr<FakeClock> fake = std::make_shared<FakeClock>();
    test_support::TempDir dir;
    Wakes wakes;
};

TEST_F(Saving, AutosaveWaitsForAPauseInTheEdits) {
    GuideEditor e(wakes.waker(), dir / "g.html", two_steps());
    EXPECT_EQ(e.page_size, std::nullopt);
    e.doc.title = "T";
    e.dirty = true;
    e.last_edit = fake->now();
    fake->advance(1100ms);
    e.autosave();
    EXPECT_FALSE(e.saving());
    ASSERT_TRUE(wakes.last());
    // The usual delay is 1200 ms after the last edit. With 1100 ms gone, the wake-up is asked for
    // the 100 ms left, allowing 1 ms for rounding.
    EXPECT_LE(*wakes.last(), 101ms);
    EXPECT_GE(*wakes.last(), 100ms);

    fake->advance(100ms);
    e.autosave();
    ASSERT_TRUE(e.saving());
    // The flag is cleared when the job starts, not when it ends, so an edit made meanwhile can set
    // it again and is not lost.
    EXPECT_FALSE(e.dirty);

    // A change while the job runs is not in its copy and waits for the next save.
    e.doc.title = "Later";
    e.dirty = true;
    e.last_edit = fake->now();
    e.start_save();  // Ctrl+S while a job runs does nothing
    EXPECT_TRUE(e.dirty);
    EXPECT_EQ(finish_job(e), (PanelOutcome{PanelOutcome::RefreshLibrary{}}));
    EXPECT_EQ(e.page_size, fs::file_size(dir / "g.html"));
    EXPECT_TRUE(e.dirty);
    auto saved = GuideFile::from_json(test_support::read_text(editable_copy_dir(dir / "g.html") / "guide.json"));
    ASSERT_TRUE(saved);
    EXPECT_EQ(saved->title, "T");
}

TEST_F(Saving, ALastingFailureIsRetriedAfterAGrowingPause) {
    // A plain file stands where the page's folder would have to be, so every save fails while
    // creating it.
    std::ofstream(dir / "file") << "not a folder";
    GuideEditor e(wakes.waker(), dir / "file" / "g.html", two_steps());
    e.start_save();
    const PanelOutcome failed = finish_job(e);
    const auto* notice = std::get_if<PanelOutcome::Notice>(&failed.v);
    ASSERT_TRUE(notice);
    EXPECT_TRUE(notice->text.starts_with("Couldn't save the guide: creating ")) << notice->text;
    EXPECT_TRUE(e.dirty);

    fake->advance(1500ms);  // past the autosave delay, not past the pause
    e.autosave();
    EXPECT_FALSE(e.saving());
    // 2100 ms since the failure, so the first pause lies between 1500 and 2100 ms.
    fake->advance(600ms);
    e.autosave();
    ASSERT_TRUE(e.saving());
    finish_job(e);
    fake->advance(2100ms);
    e.autosave();
    EXPECT_FALSE(e.saving()) << "the second pause is longer";
    // 4100 ms since the second failure, which is enough where 2100 ms was not.
    fake->advance(2000ms);
    e.autosave();
    EXPECT_TRUE(e.saving());
    finish_job(e);

    // Ctrl+S does not wait for the pause.
    e.start_save();
    EXPECT_TRUE(e.saving());
    finish_job(e);
}

// After a failure the pause holds off retries of the same guide, not the
// edit that may fix it: that is saved on the usual delay.
TEST_F(Saving, AnEditAfterAFailureIsSavedOnTheUsualDelay) {
    std::ofstream(dir / "file") << "not a folder";
    GuideEditor e(wakes.waker(), dir / "file" / "g.html", two_steps());
    for (int failures = 0; failures < 4; ++failures) {  // the pause has grown to 16 s
        e.start_save();
        ASSERT_TRUE(std::holds_alternative<PanelOutcome::Notice>(finish_job(e).v));
        // Moves past the pause just set, whatever its length, before the next failure.
        fake->advance(e.retry_pause);
    }
    e.start_save();
    finish_job(e);
    ASSERT_GE(e.retry_pause, 16s);

    // Puts the edit clearly later than the last failure, so the two can be told apart by time.
    fake->advance(500ms);
    e.doc.title = "Fixed";
    e.dirty = true;
    e.last_edit = fake->now();
    fake->advance(1100ms);
    e.autosave();
    EXPECT_FALSE(e.saving()) << "the usual delay still holds";
    ASSERT_TRUE(wakes.last());
    EXPECT_LE(*wakes.last(), 101ms) << "woken for the usual delay, not the pause";
    // Now 1200 ms after the edit but only 1700 ms after the failure, far short of the 16 s pause,
    // so the save can only be due to the edit.
    fake->advance(100ms);
    e.autosave();
    EXPECT_TRUE(e.saving());
    finish_job(e);
}

TEST_F(Saving, SaveNowWritesTheReservedPage) {
    const fs::path page = library::unique_capture_path(dir.path(), "html");
    ASSERT_FALSE(fs::exists(page));  // reserved by its part file only
    GuideEditor e(wakes.waker(), page, two_steps());
    EXPECT_EQ(e.page_size, std::nullopt) << "no page is written yet";
    ASSERT_FALSE(e.dirty);
    // The guide is clean, yet this must write, because its page does not exist.
    ASSERT_TRUE(e.save_now());
    EXPECT_GT(fs::file_size(page), 0u);
    EXPECT_EQ(e.page_size, fs::file_size(page));

    // Clean with its page there: nothing is written.
    fs::remove(editable_copy_dir(page) / "guide.json");
    // The deleted guide.json is a probe: a save would bring it back.
    ASSERT_TRUE(e.save_now());
    EXPECT_FALSE(fs::exists(editable_copy_dir(page) / "guide.json"));
}

TEST_F(Saving, SaveNowCollectsTheRunningJob) {
    GuideEditor e(wakes.waker(), dir / "g.html", two_steps());
    e.start_save();
    // Nothing polls the job here, so save_now has to take its result itself, including the page
    // size and the end of the thread.
    ASSERT_TRUE(e.save_now());
    EXPECT_FALSE(e.saving());
    EXPECT_FALSE(e.save_thread);
    EXPECT_EQ(e.page_size, fs::file_size(dir / "g.html"));
    EXPECT_FALSE(e.dirty);
}

TEST_F(Saving, AJobThatFailedOrSaidNothingLeavesTheGuideToSave) {
    GuideEditor e(wakes.waker(), dir / "g.html", two_steps());
    ASSERT_TRUE(e.save_now());
    fs::remove(editable_copy_dir(dir / "g.html") / "guide.json");

    {
        auto [sender, receiver] = channel<SaveResult>();
        sender.send(std::unexpected(Error("disk full")));
        // A hand-made channel plays the job, with its failure already waiting. The guide is clean
        // and its page exists, so only this failure can make save_now write again.
        e.save_job = std::move(receiver);
    }
    ASSERT_TRUE(e.save_now());
    EXPECT_TRUE(fs::exists(editable_copy_dir(dir / "g.html") / "guide.json")) << "saved again";

    {
        auto [sender, receiver] = channel<SaveResult>();
        // The sender is destroyed at the end of this block without sending, like a job that ended
        // without a result.
        e.save_job = std::move(receiver);
    }
    // Set by hand so that the true value expected below must come from poll_save, which reports
    // nothing to the panel in this case.
    e.dirty = false;
    EXPECT_EQ(e.poll_save(), PanelOutcome{});
    EXPECT_FALSE(e.saving());
    EXPECT_TRUE(e.dirty);
}

TEST_F(Saving, FromARecordingUnderAFreshName) {
    std::vector<GuideStep> steps = two_steps().steps;
    Style style;
    style.loop = true;
    // Only a folder is passed: the page's name is chosen inside, and the title is a default, while
    // the style is carried over.
    auto e = GuideEditor::from_recording(wakes.waker(), dir.path(), style, steps);
    EXPECT_EQ(e->doc.title, "Untitled guide");
    EXPECT_TRUE(e->doc.style.loop);
    EXPECT_EQ(e->page_path.parent_path(), dir.path());
    EXPECT_EQ(e->page_path.extension(), ".html");
}

}  // namespace
}  // namespace kivo::guide::editor
