// A resize or quarter turn on a worker: the editor stays as it was while the
// work is held, and the result lands as the one undo step the same change
// made on the UI thread gives; undo brings back the picture and its marks.

#include <gtest/gtest.h>

#include <atomic>
#include <optional>
#include <thread>

#include "editor/editor_fixtures.hpp"
#include "editor/image_menus.hpp"
#include "editor/picture_gate.hpp"
#include "editor/picture_job.hpp"
#include "editor/save_worker.hpp"

namespace kivo::editor {
namespace {

using namespace testing;

struct ChangeCase {
    const char* name;
    float factor;  // 0: a quarter turn
    bool clockwise = false;
};
const ChangeCase kChanges[] = {
    {"50%", 0.5f}, {"75%", 0.75f}, {"150%", 1.5f}, {"200%", 2.0f}, {"left", 0, false}, {"right", 0, true},
};
const std::pair<std::uint32_t, std::uint32_t> kSizes[] = {{1, 1}, {1, 9}, {9, 1}, {2, 3}, {7, 5}, {64, 48}, {129, 67}};

PictureChange change_of(const Editor& e, const ChangeCase& c) {
    return c.factor > 0 ? *resize_change(e, c.factor) : rotate_change(c.clockwise);
}
std::optional<Notice> change_on_this_thread(Editor& e, const ChangeCase& c) {
    if (c.factor > 0) return resize_image(e, c.factor);
    rotate_image(e, c.clockwise);
    return std::nullopt;
}

std::vector<Annotation> some_marks(std::uint32_t w, std::uint32_t h) {
    const float fw = float(w), fh = float(h);
    return {arrow({0, 0}, {fw, fh}, 6), rect({fw / 4, fh / 4}, {fw / 2, fh}), mark(Kind::Step{{fw / 2, fh / 2}, 4, 3}),
            mark(Kind::Text{{fw / 3, fh / 3}, "hi", 20, false}), blur({0, 0}, {fw / 2, fh / 2})};
}

TEST(PictureJob, LandsAsTheChangeOnTheUiThreadAsOneUndoStep) {
    Fixture f;
    for (const auto& [w, h] : kSizes) {
        for (const ChangeCase& c : kChanges) {
            SCOPED_TRACE(::testing::Message() << w << "x" << h << " " << c.name);
            Editor sync = f.make(w, h), job = f.make(w, h);
            sync.annotations = job.annotations = some_marks(w, h);
            const auto marks = serialize_annotations(job.annotations);
            const SharedPicture before = job.picture;
            const std::optional<Notice> want = change_on_this_thread(sync, c);

            PictureGate gate;
            start_picture_job(job, gate.hold(change_of(job, c)), gate.waker());
            for (int frame = 0; frame < 3; ++frame) EXPECT_EQ(picture_job_upkeep(job), std::nullopt);
            EXPECT_TRUE(job.busy());
            EXPECT_EQ(job.picture, before) << "nothing changes while the work is held";
            EXPECT_TRUE(job.undo_stack.empty());

            gate.release();
            gate.wait_woken();
            EXPECT_EQ(picture_job_upkeep(job), want);
            EXPECT_FALSE(job.busy());
            ASSERT_EQ(*job.picture, *sync.picture);
            EXPECT_EQ(serialize_annotations(job.annotations), serialize_annotations(sync.annotations));
            EXPECT_EQ(job.undo_stack.size(), 1u);
            EXPECT_TRUE(job.dirty && job.base_changed && job.fit && job.effects_stale);

            job.undo();
            EXPECT_EQ(job.picture, before);
            EXPECT_EQ(serialize_annotations(job.annotations), marks);
        }
    }
}

// The host keeps what could replace the picture waiting while the work runs;
// should the picture be replaced all the same, the result of the old one is
// dropped and told, and the new picture stays.
TEST(PictureJob, AResultForAPictureReplacedMeanwhileIsDropped) {
    Fixture f;
    Editor e = f.make(40, 30);
    PictureGate gate;
    start_picture_job(e, gate.hold(*resize_change(e, 1.5f)), gate.waker());
    e.install_picture(gradient(50, 20));
    const SharedPicture replaced = e.picture;
    gate.release();
    gate.wait_woken();
    EXPECT_EQ(picture_job_upkeep(e), Notice::failed("Couldn't change the picture: it was replaced while the work ran"));
    EXPECT_FALSE(e.busy());
    EXPECT_EQ(e.picture, replaced);
    EXPECT_TRUE(e.undo_stack.empty());
}

// Saving or closing the picture waits for the job and lands it first.
TEST(PictureJob, FinishingWaitsAndLands) {
    Fixture f;
    Editor e = f.make(33, 21);
    PictureGate gate;
    start_picture_job(e, gate.hold(rotate_change(true)), gate.waker());
    std::jthread release([&] { gate.release(); });
    EXPECT_EQ(finish_picture_job(e), std::nullopt);
    EXPECT_FALSE(e.busy());
    EXPECT_EQ(e.picture->width, 21u);
    EXPECT_EQ(e.undo_stack.size(), 1u);
}

// The mark being typed is finished before the work starts: its box cannot
// be typed into while the controls wait.
TEST(PictureJob, StartingFinishesTheMarkInProgress) {
    Fixture f;
    Editor e = f.make(40, 30);
    e.annotations = {mark(Kind::Text{{5, 5}, "", 20, false})};
    e.editing = 0;
    start_picture_job(e, rotate_change(false), Waker{});
    EXPECT_FALSE(e.editing);
    EXPECT_TRUE(e.annotations.empty()) << "an empty text is not kept";
    (void)finish_picture_job(e);
}

// Ctrl+S or autosave while the work runs waits for it: the picture saved is
// the changed one, not the one about to be replaced.
TEST(PictureJob, ASaveWaitsForTheChangeToLand) {
    Fixture f;
    Editor e = f.make(40, 30);
    e.dirty = true;
    e.last_edit = clock().now() - kAutosaveDelay * 2;
    e.save_requested = true;
    PictureGate gate;
    start_picture_job(e, gate.hold(rotate_change(true)), gate.waker());
    (void)save_upkeep(e, false, Waker{});
    EXPECT_FALSE(e.save_job) << "no save of the picture about to be replaced";
    gate.release();
    gate.wait_woken();
    (void)picture_job_upkeep(e);
    (void)save_upkeep(e, false, Waker{});
    ASSERT_TRUE(e.save_job);
    (void)wait_for_running_save(e, std::chrono::steady_clock::now() + std::chrono::hours(1));
}

// Dropping the editor (closing or deleting its picture) waits for the work:
// left running, it would read a picture nobody holds for it.
TEST(PictureJob, DroppingTheEditorWaitsForTheWork) {
    Fixture f;
    std::optional<Editor> e = f.make(1800, 1200);
    auto finished = std::make_shared<std::atomic<bool>>(false);
    PictureChange change = *resize_change(*e, 1.5f);
    change.work = [finished, work = change.work](const RgbaImage& old) {
        RgbaImage out = work(old);
        *finished = true;
        return out;
    };
    start_picture_job(*e, std::move(change), Waker{});
    e.reset();
    EXPECT_TRUE(*finished) << "the work was left to run alone";
}

}  // namespace
}  // namespace kivo::editor
