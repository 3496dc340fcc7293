#pragma once
// The capture folder watched for files that land in it, change or go, by
// whatever program: a thread of its own reads the kernel's notices
// (inotify) and wakes the UI, which lists the folder again. Between two
// listings it wakes the UI once, however many notices come.

#include <atomic>
#include <filesystem>
#include <memory>

#include "core/thread.hpp"
#include "core/unique_fd.hpp"
#include "core/waker.hpp"

namespace kivo::library {

class FolderWatch {
public:
    // Watches `folder` until the watch is destroyed. A folder that is missing
    // is waited for from the nearest folder above it that exists, and
    // watched once it appears; one that goes is waited for again. Without
    // inotify (logged) it watches nothing.
    static std::unique_ptr<FolderWatch> start(std::filesystem::path folder, Waker waker);
    // Stops the thread and waits for it.
    ~FolderWatch();
    FolderWatch(const FolderWatch&) = delete;
    FolderWatch& operator=(const FolderWatch&) = delete;

    // The folder as it was given.
    const std::filesystem::path& folder() const { return folder_; }
    // Whether something in the folder changed since the change was last taken.
    bool changed() const { return changed_->load(); }
    // The same, taking the change: the next one wakes the UI again. Taken
    // before the folder is listed, so that nothing that comes during the
    // listing is lost.
    bool take_change() { return changed_->exchange(false); }

private:
    FolderWatch(std::filesystem::path folder, std::shared_ptr<std::atomic<bool>> changed, UniqueFd notices,
                UniqueFd stop);

    std::filesystem::path folder_;
    std::shared_ptr<std::atomic<bool>> changed_;
    UniqueFd notices_;  // the inotify descriptor
    UniqueFd stop_;     // an eventfd: written once to end the thread
    JoinHandle<void> thread_;
};

}  // namespace kivo::library
