#pragma once
// Background jobs whose one result the logic pass collects (video exports):
// each has the channel of its result and a cancel flag shared with its worker.
// The list is shared with the code that starts jobs, behind a mutex.

#include <atomic>
#include <chrono>
#include <filesystem>
#include <memory>
#include <mutex>
#include <string>
#include <variant>
#include <vector>

#include "core/channel.hpp"

namespace kivo::app {

namespace job {
struct Cancelled {};
struct Saved {
    std::filesystem::path path;
};
struct Failed {
    std::string text;  // shown as the notice
};
}  // namespace job

using JobOutcome = std::variant<job::Cancelled, job::Saved, job::Failed>;

struct BackgroundJob {
    Receiver<JobOutcome> result;
    std::shared_ptr<std::atomic<bool>> cancel = std::make_shared<std::atomic<bool>>(false);
};

struct Jobs {
    std::mutex mutex;
    std::vector<BackgroundJob> list;

    void add(BackgroundJob job);
    // Takes the finished jobs out of the list, in list order, with their
    // outcomes; a job whose worker went without a result counts as failed.
    std::vector<JobOutcome> take_finished();
    // Takes every job out, cancels them all, and waits for them one after
    // another until `deadline` (steady clock, shared by all); their results
    // are dropped.
    void cancel_and_wait(std::chrono::steady_clock::time_point deadline);
};

}  // namespace kivo::app
