#include "core/work_pool.hpp"

#include <algorithm>
#include <condition_variable>
#include <deque>
#include <exception>
#include <mutex>
#include <thread>
#include <vector>

#include "core/fatal.hpp"
#include "core/thread.hpp"

namespace kivo {

namespace {

struct Job {
    const std::function<void(std::uint32_t)>* part;
    std::uint32_t parts;
    std::uint32_t next = 0;      // the next part nobody has taken
    std::uint32_t finished = 0;  // parts done (or failed)
    bool failed = false;
    std::condition_variable all_done;
};

class Pool {
public:
    explicit Pool(std::uint32_t helpers) {
        for (std::uint32_t i = 0; i < helpers; ++i) helpers_.push_back(spawn("work pool", [this] { serve(); }));
    }

    std::uint32_t helpers() const { return std::uint32_t(helpers_.size()); }

    void run(std::uint32_t parts, const std::function<void(std::uint32_t)>& part) {
        Job job{&part, parts};
        std::unique_lock lock(mutex_);
        queue_.push_back(&job);
        work_.notify_all();
        // A failure in the caller's own part is its own, as if it had run
        // alone; it goes on only once no helper still reads the job.
        std::exception_ptr own_failure;
        while (job.next < job.parts) {
            const std::uint32_t i = job.next++;
            lock.unlock();
            try {
                part(i);
            } catch (...) {
                own_failure = std::current_exception();
            }
            lock.lock();
            ++job.finished;
            if (own_failure) {  // the parts nobody took are given up
                job.finished += job.parts - job.next;
                job.next = job.parts;
            }
        }
        drop(&job);
        job.all_done.wait(lock, [&] { return job.finished == job.parts; });
        if (own_failure) std::rethrow_exception(own_failure);
        KIVO_CHECK(!job.failed, "a part of the work failed");
    }

private:
    // Helpers take parts of the oldest job that still has some.
    void serve() {
        std::unique_lock lock(mutex_);
        for (;;) {
            work_.wait(lock, [&] { return !queue_.empty(); });
            Job* job = queue_.front();
            if (job->next >= job->parts) {
                drop(job);
                continue;
            }
            const std::uint32_t i = job->next++;
            lock.unlock();
            bool ok = true;
            try {
                (*job->part)(i);
            } catch (...) {  // a Panic, or anything else that would end the helper
                ok = false;
            }
            lock.lock();
            job->failed |= !ok;
            if (++job->finished == job->parts) job->all_done.notify_all();
        }
    }

    void drop(Job* job) { queue_.erase(std::remove(queue_.begin(), queue_.end(), job), queue_.end()); }

    std::mutex mutex_;
    std::condition_variable work_;
    std::deque<Job*> queue_;
    std::vector<JoinHandle<void>> helpers_;
};

// Made on first use and kept for the life of the process: the helpers sleep
// between jobs and are never joined.
Pool& pool() {
    static Pool* const kept = [] {
        const std::uint32_t cores = std::max(1u, std::min(8u, std::thread::hardware_concurrency()));
        return new Pool(cores - 1);
    }();
    return *kept;
}

}  // namespace

void run_parts(std::uint32_t parts, const std::function<void(std::uint32_t)>& part) {
    if (parts == 0) return;
    if (parts == 1) {
        part(0);
        return;
    }
    pool().run(parts, part);
}

std::uint32_t work_pool_helpers() { return pool().helpers(); }

}  // namespace kivo
