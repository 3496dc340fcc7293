/*
 * Draws long strokes on at most two background threads fed from one queue under a mutex. The
 * constructor fills a StrokeTask and queues it; a worker pops it, draws with the lock released,
 * stores the picture and then sets done, which the owner polls before taking the picture. Owner
 * and worker share the task, so either may let go of it first.
 */
#include "editor/stroke_drawings.hpp"

#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <deque>
#include <mutex>
#include <vector>

#include "core/thread.hpp"

namespace kivo::editor {

namespace detail {

struct StrokeTask {
    model::Annotation mark;
    float zoom = 0;
    std::uint64_t max_pixels = 0;
    std::optional<model::Box> within;
    std::atomic<bool> given_up{false};
    std::atomic<bool> done{false};
    StrokePicture picture;  // written before `done`
};

}  // namespace detail

namespace {

using detail::StrokeTask;

class Drawers {
public:
    void add(std::shared_ptr<StrokeTask> task) {
        std::lock_guard lock(mutex_);
        queue_.push_back(std::move(task));
        ++pending_;
        // A thread is spawned only when none is idle and the cap is not reached. It blocks on
        // mutex_ until this call returns, then finds the queue filled without needing the
        // notification.
        if (threads_.size() < kStrokeDrawingThreads && idle_ == 0)
            threads_.push_back(spawn("long stroke", [this] { serve(); }));
        more_.notify_one();
    }

    // A drawing given up before it started leaves the queue at once.
    void forget(const StrokeTask* task) {
        std::lock_guard lock(mutex_);
        const auto found = std::ranges::find_if(queue_, [&](const auto& queued) { return queued.get() == task; });
        // Not found means a worker has already popped it; serve() then lowers pending_, so a task
        // is counted down exactly once.
        if (found == queue_.end()) return;
        queue_.erase(found);
        --pending_;
    }

    std::size_t pending() {
        std::lock_guard lock(mutex_);
        return pending_;
    }

private:
    // Kept for the life of the process: the threads sleep between drawings and are never joined.
    void serve() {
        std::unique_lock lock(mutex_);
        for (;;) {
            ++idle_;
            more_.wait(lock, [&] { return !queue_.empty(); });
            --idle_;
            std::shared_ptr<StrokeTask> task = std::move(queue_.front());
            queue_.pop_front();
            if (!task->given_up) {
                lock.unlock();
                task->picture = draw_long_stroke(task->mark, task->zoom, task->max_pixels, task->within,
                                                 &task->given_up);
                task->done = true;
                task.reset();  // the mark's points go with the last owner, off the lock
                lock.lock();
            }
            --pending_;
        }
    }

    std::mutex mutex_;
    std::condition_variable more_;
    std::deque<std::shared_ptr<StrokeTask>> queue_;
    std::vector<JoinHandle<void>> threads_;
    std::size_t idle_ = 0;
    std::size_t pending_ = 0;
};

Drawers& drawers() {
    // Never deleted, so no static destructor takes the mutex and queue away from threads still
    // waiting at exit.
    static Drawers* const kept = new Drawers;
    return *kept;
}

}  // namespace

StrokeDrawing::StrokeDrawing(model::Annotation mark, float zoom, std::uint64_t max_pixels,
                             std::optional<model::Box> within)
    : task_(std::make_shared<StrokeTask>()) {
    task_->mark = std::move(mark);
    task_->zoom = zoom;
    task_->max_pixels = max_pixels;
    task_->within = within;
    drawers().add(task_);
}

StrokeDrawing::~StrokeDrawing() {
    if (!task_ || task_->done) return;
    // The flag goes up before the queue is searched: a worker that pops the task in between sees
    // it and skips or stops the drawing.
    task_->given_up = true;
    drawers().forget(task_.get());
}

bool StrokeDrawing::finished() const { return task_->done; }

StrokePicture StrokeDrawing::take() { return std::move(task_->picture); }

std::size_t stroke_drawings_pending() { return drawers().pending(); }

}  // namespace kivo::editor
