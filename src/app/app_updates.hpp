#pragma once
// The application's side of updating: what it reaches outside the process
// for, and the state the check, the download and the install share.

#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string_view>

#include "core/error.hpp"
#include "update/check.hpp"
#include "update/download.hpp"
#include "update/installed_copy.hpp"
#include "update/latest.hpp"

namespace kivo::app {

// A download under way: each call takes its waiting messages and gives the
// latest state. Dropping it stops the transfer.
using DownloadPoll = std::function<update::DownloadState()>;

struct UpdateServices {
    // Starts one check of the manifest; `repaint` wakes the frame loop after its result.
    std::function<update::RunningCheck(std::function<void()> repaint)> launch_check;
    // Starts the download on its worker.
    std::function<DownloadPoll(update::DownloadRequest request, std::function<void()> repaint)> start_download;
    // The program file the user runs, or why there is none.
    Result<std::filesystem::path> installed = update::installed_copy();
    update::WritableTest writable = update::writable_by_us;
    // Where the private download folder is made.
    std::filesystem::path download_parent;
    // Starts the program at this path and ends this process.
    std::function<void(const std::filesystem::path& program)> restart;
    std::function<void(std::string_view url)> open_url;
    // Removes what an update killed in its swap or download left behind.
    std::function<void()> remove_interrupted_updates;

    static UpdateServices real();
};

// The updater's state, on the main thread.
struct AppUpdates {
    std::unique_ptr<update::UpdateChecker> checker;
    // The manifest offering a newer version, while one is known.
    std::optional<update::Latest> latest;
    // The download under way or done, and what it last reported.
    DownloadPoll download;
    update::DownloadState download_state = update::Idle{};
    // A verified file waiting for the capture under way to end.
    std::optional<update::Ready> pending_install;
};

// The product's download page, where an update that cannot be made in place is fetched by hand.
std::string download_page_address();

}  // namespace kivo::app
