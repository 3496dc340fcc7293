#include "library/folder_watch.hpp"

#include <poll.h>
#include <sys/eventfd.h>
#include <sys/inotify.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <cstring>
#include <string>
#include <string_view>

#include "core/log.hpp"
#include "library/item_kind.hpp"

namespace kivo::library {

namespace fs = std::filesystem;

namespace {

// On the folder: a file written and closed, moved in or out, removed; and
// the folder itself going. Opening, reading and listing raise nothing, so
// the listing and the previews never wake the watch.
constexpr std::uint32_t kFolderNotices = IN_CLOSE_WRITE | IN_MOVED_TO | IN_MOVED_FROM | IN_DELETE | IN_DELETE_SELF |
                                         IN_MOVE_SELF | IN_ONLYDIR;
// On a folder above a missing one: the next folder down appearing, or this one going.
constexpr std::uint32_t kParentNotices = IN_CREATE | IN_MOVED_TO | IN_DELETE_SELF | IN_MOVE_SELF | IN_ONLYDIR;
// The watched folder is gone, moved or unmounted: the watch must be placed again.
constexpr std::uint32_t kWatchGone = IN_DELETE_SELF | IN_MOVE_SELF | IN_IGNORED | IN_UNMOUNT;

// Placing the watch again can find another folder made meanwhile; a path
// that keeps changing under it is given up on after this many tries.
constexpr int kPlacingTries = 16;

auto logger() { return log::target("kivo::library"); }

// Where the watch sits: on the folder, or on the nearest folder above it
// that exists, waiting for `awaited`, the next folder down, to appear.
struct Placement {
    int wd = -1;
    bool on_folder = false;
    std::string awaited;
    fs::path at;  // the folder watched
};

void log_placement(const Placement& placed, const fs::path& folder) {
    if (placed.on_folder) logger()->debug("watching {}", folder.string());
    else if (placed.wd >= 0)
        logger()->debug("{} is missing: waiting for it in {}", folder.string(), placed.at.string());
}

// The folder without a trailing separator, so that its parents are its
// parents ("a/b/" would have "a/b" as its parent).
fs::path clean(const fs::path& folder) {
    fs::path path = folder.lexically_normal();
    if (!path.has_filename() && path.has_relative_path()) path = path.parent_path();
    return path;
}

// Watches `folder`, or the nearest folder above it; nothing when neither
// can be watched (no permission, the system's limit of watches).
Placement place(int notices, const fs::path& folder) {
    for (int attempt = 0; attempt < kPlacingTries; ++attempt) {
        fs::path at = folder;
        std::string below;  // the folder under `at` on the way down to `folder`
        while (true) {
            const bool on_folder = below.empty();
            const int wd = ::inotify_add_watch(notices, at.c_str(), on_folder ? kFolderNotices : kParentNotices);
            if (wd >= 0 && on_folder) return {wd, true, {}, at};
            if (wd >= 0) {
                // The folder below may have come before the watch was in place.
                std::error_code ec;
                if (fs::is_directory(at / below, ec)) {
                    ::inotify_rm_watch(notices, wd);
                    break;
                }
                return {wd, false, below, at};
            }
            const int err = errno;
            if ((err != ENOENT && err != ENOTDIR) || !at.has_relative_path()) {
                logger()->warn("files that land in {} show only when the library is listed again: cannot watch {}: {}",
                               folder.string(), at.string(), std::strerror(err));
                return {};
            }
            below = at.filename().string();
            at = at.parent_path();
        }
    }
    logger()->warn(
        "files that land in {} show only when the library is listed again: the folders above it keep changing",
        folder.string());
    return {};
}

// What one notice means for the watch where it sits.
struct Reading {
    bool changed = false;  // the library may list something else now
    bool replace = false;  // the watch must be placed again
};

Reading read_notice(const Placement& placed, std::uint32_t mask, std::string_view name) {
    if (mask & kWatchGone) return {.changed = false, .replace = true};
    if (!placed.on_folder) return {.changed = false, .replace = name == placed.awaited};
    // Kivo's own part files and temporaries, and folders, are never listed:
    // their churn wakes nothing.
    const bool listed_kind = !(mask & IN_ISDIR) && item_kind_from_path(fs::path(name)).has_value();
    return {.changed = listed_kind, .replace = false};
}

// The thread's body: reads notices until `stop` is written.
void watch(int notices, int stop, const fs::path& folder, Placement placed,
           const std::shared_ptr<std::atomic<bool>>& changed, const Waker& waker) {
    alignas(inotify_event) char buffer[16 * 1024];
    pollfd fds[2] = {{notices, POLLIN, 0}, {stop, POLLIN, 0}};
    while (true) {
        if (::poll(fds, 2, -1) < 0) {
            if (errno == EINTR) continue;
            logger()->warn("the watch of {} ended: {}", folder.string(), std::strerror(errno));
            return;
        }
        if (fds[1].revents) return;
        const ssize_t n = ::read(notices, buffer, sizeof buffer);
        if (n < 0 && (errno == EINTR || errno == EAGAIN)) continue;
        if (n <= 0) {
            logger()->warn("the watch of {} ended: {}", folder.string(), n < 0 ? std::strerror(errno) : "no notices");
            return;
        }
        Reading all;
        for (ssize_t at = 0; at < n;) {
            const auto* notice = reinterpret_cast<const inotify_event*>(buffer + at);
            at += ssize_t(sizeof(inotify_event) + notice->len);
            if (notice->mask & IN_Q_OVERFLOW) {
                // Notices were lost: anything may have happened.
                all = {.changed = true, .replace = true};
                continue;
            }
            // Notices of a place the watch has left.
            if (notice->wd != placed.wd) continue;
            const Reading reading = read_notice(placed, notice->mask, notice->len ? notice->name : "");
            all.changed |= reading.changed;
            all.replace |= reading.replace;
        }
        if (all.replace) {
            const bool was_on_folder = placed.on_folder;
            if (placed.wd >= 0) ::inotify_rm_watch(notices, placed.wd);
            placed = place(notices, folder);
            // The folder went, or came with whatever it holds.
            all.changed |= was_on_folder || placed.on_folder;
        }
        // One wake until the UI takes the change.
        if (all.changed && !changed->exchange(true)) waker.wake();
        if (all.replace) log_placement(placed, folder);
    }
}

}  // namespace

std::unique_ptr<FolderWatch> FolderWatch::start(fs::path folder, Waker waker) {
    auto changed = std::make_shared<std::atomic<bool>>(false);
    UniqueFd notices(::inotify_init1(IN_NONBLOCK | IN_CLOEXEC));
    UniqueFd stop(::eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK));
    if (!notices || !stop) {
        logger()->warn("files that land in {} show only when the library is listed again: {}", folder.string(),
                       std::strerror(errno));
        return std::unique_ptr<FolderWatch>(new FolderWatch(std::move(folder), std::move(changed), {}, {}));
    }
    // Placed before this returns: a file that lands once the caller goes on
    // to list the folder is seen.
    const fs::path watched = clean(folder);
    Placement placed = place(notices.get(), watched);
    log_placement(placed, watched);
    auto made = std::unique_ptr<FolderWatch>(
        new FolderWatch(std::move(folder), std::move(changed), std::move(notices), std::move(stop)));
    made->thread_ = spawn(
        "folder-watch", [notices = made->notices_.get(), stop = made->stop_.get(), watched, placed = std::move(placed),
                         changed = made->changed_,
                         waker = std::move(waker)] { watch(notices, stop, watched, placed, changed, waker); });
    return made;
}

FolderWatch::FolderWatch(fs::path folder, std::shared_ptr<std::atomic<bool>> changed, UniqueFd notices, UniqueFd stop)
    : folder_(std::move(folder)), changed_(std::move(changed)), notices_(std::move(notices)), stop_(std::move(stop)) {}

FolderWatch::~FolderWatch() {
    if (!thread_.joinable()) return;
    const std::uint64_t one = 1;
    [[maybe_unused]] const auto written = ::write(stop_.get(), &one, sizeof one);
    if (auto joined = thread_.join(); !joined) logger()->warn("{}", joined.error().full());
}

}  // namespace kivo::library
