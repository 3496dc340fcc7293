/*
 * Keeps the list of running jobs, polled by take_finished() and emptied at the end by
 * cancel_and_wait(); the mutex guards the list, not the jobs' work.
 */
#include "app/jobs.hpp"

#include <algorithm>
#include <chrono>

namespace kivo::app {

void Jobs::add(BackgroundJob job) {
    std::lock_guard lock(mutex);
    list.push_back(std::move(job));
}

std::vector<JobOutcome> Jobs::take_finished() {
    std::vector<JobOutcome> outcomes;
    std::lock_guard lock(mutex);
    // The predicate also moves the outcome out, so each job is tried once per call and leaves the
    // list together with its result.
    std::erase_if(list, [&outcomes](BackgroundJob& job) {
        auto got = job.result.try_recv();
        if (got) {
            outcomes.push_back(std::move(*got));
            return true;
        }
        // Empty means still running; the other error is a worker gone without a result.
        if (got.error() == TryRecvError::Empty) return false;
        outcomes.push_back(job::Failed{"the export stopped unexpectedly"});
        return true;
    });
    return outcomes;
}

void Jobs::cancel_and_wait(std::chrono::steady_clock::time_point deadline) {
    std::vector<BackgroundJob> taken;
    {
        std::lock_guard lock(mutex);
        // Swapped out, so that the lock is not held during the waits.
        taken.swap(list);
    }
    // All are cancelled before the first wait, so that they wind down side by side.
    for (auto& job : taken) *job.cancel = true;
    for (auto& job : taken) {
        // A real wait, so real time: the program's clock may be a test's.
        const auto left = deadline - std::chrono::steady_clock::now();
        (void)job.result.recv_timeout(std::max(left, std::chrono::steady_clock::duration::zero()));
    }
}

}  // namespace kivo::app
