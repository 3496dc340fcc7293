#include <mutex>
#include <optional>

#include "core/log.hpp"
#include "core/utf8.hpp"
#include "open_requests/open_requests.hpp"
#include "platform/folders.hpp"

namespace kivo::open_requests {

namespace {

// The process-wide queue of files to open, and the context that wakes the UI
// once the application object has handed it over.
struct OpenRequestQueue {
    std::mutex mutex;
    std::vector<std::filesystem::path> paths;
    std::optional<shell::Context> context;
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
    std::optional<shell::Context> wake;
    {
        std::lock_guard lock(q.mutex);
        q.paths.push_back(std::move(path));
        wake = q.context;
    }
    if (wake) wake->request_repaint();
}

std::vector<std::filesystem::path> take_all() {
    OpenRequestQueue& q = queue();
    std::vector<std::filesystem::path> taken;
    std::lock_guard lock(q.mutex);
    taken.swap(q.paths);
    return taken;
}

void set_context(shell::Context ctx) {
    OpenRequestQueue& q = queue();
    bool waiting;
    {
        std::lock_guard lock(q.mutex);
        if (!q.context) q.context = ctx;
        waiting = !q.paths.empty();
    }
    if (waiting) ctx.request_repaint();
}

}  // namespace kivo::open_requests
