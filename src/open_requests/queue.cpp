#include <mutex>
#include <optional>

#include "core/log.hpp"
#include "core/utf8.hpp"
#include "open_requests/open_requests.hpp"
#include "platform/folders.hpp"

namespace kivo::open_requests {

namespace {

// The process-wide queue of files to open, and the waker of the UI once the
// application object has handed it over.
struct OpenRequestQueue {
    std::mutex mutex;
    std::vector<std::filesystem::path> paths;
    Waker waker;
};

OpenRequestQueue& queue() {
    static OpenRequestQueue* q = new OpenRequestQueue();  // the listener thread outlives main
    return *q;
}

}  // namespace

std::optional<std::filesystem::path> socket_path() {
    auto folder = platform::runtime_dir();
    if (!folder) return std::nullopt;
    return *folder / "open.sock";
}

void push(std::filesystem::path path) {
    log::target("kivo::open_requests")->info("asked to open {}", utf8_lossy(path.native()));
    OpenRequestQueue& q = queue();
    Waker waker;
    {
        std::lock_guard lock(q.mutex);
        q.paths.push_back(std::move(path));
        waker = q.waker;
    }
    waker.wake();
}

std::vector<std::filesystem::path> take_all() {
    OpenRequestQueue& q = queue();
    std::vector<std::filesystem::path> taken;
    std::lock_guard lock(q.mutex);
    taken.swap(q.paths);
    return taken;
}

void set_waker(Waker waker) {
    OpenRequestQueue& q = queue();
    bool waiting;
    {
        std::lock_guard lock(q.mutex);
        if (!q.waker) q.waker = waker;
        waiting = !q.paths.empty();
    }
    if (waiting) waker.wake();
}

}  // namespace kivo::open_requests
