#pragma once
// Downloading a new program file: into a fresh private folder, the file made
// exclusively and readable by us alone, its length and SHA-256 checked
// against the manifest before anyone may use it. A file failing a check is
// deleted. The worker reports plain states the user interface can draw.

#include <atomic>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <variant>

#include "core/channel.hpp"
#include "core/clock.hpp"
#include "core/error.hpp"
#include "core/thread.hpp"
#include "update/http_get.hpp"

namespace kivo::update {

struct Idle {
    bool operator==(const Idle&) const = default;
};
struct Downloading {
    float fraction = 0;  // 0 to 1
    bool operator==(const Downloading&) const = default;
};
// The whole file is in; its length and digest are being checked.
struct Verifying {
    bool operator==(const Verifying&) const = default;
};
struct Ready {
    std::filesystem::path file;     // the verified new program
    std::filesystem::path program;  // the installed copy it replaces
    std::filesystem::path folder;   // the private download folder holding `file`
    std::string sha256;             // what `file` was verified against
    bool operator==(const Ready&) const = default;
};
struct Failed {
    std::string text;
    bool operator==(const Failed&) const = default;
};
using DownloadState = std::variant<Idle, Downloading, Verifying, Ready, Failed>;

struct DownloadRequest {
    std::string url;
    std::uint64_t size = 0;
    std::string sha256;
    std::filesystem::path program;  // the installed copy
    std::filesystem::path parent;   // where the private download folder is made
    HttpOptions http;
};

// How the download reports while it runs.
struct DownloadReport {
    std::function<void(float fraction)> progress;  // at most every 120 ms
    std::function<void()> verifying;               // once the whole file is in
    const std::atomic<bool>* cancelled = nullptr;  // set: the transfer stops
    const Clock* clock = nullptr;                  // none: kivo::clock()
};

// The whole download on the calling thread. On failure nothing it made is left.
Result<Ready> download_program(const DownloadRequest& request, const DownloadReport& report = {});

// One download on a worker thread of its own. The state moves Downloading →
// Verifying → Ready, or to Failed; `repaint` is called after each message so the frame loop
// wakes to draw it. Dropping the job stops the transfer and waits for it.
class DownloadJob {
public:
    DownloadJob(DownloadRequest request, std::function<void()> repaint);
    ~DownloadJob();
    DownloadJob(const DownloadJob&) = delete;
    DownloadJob& operator=(const DownloadJob&) = delete;

    // Takes every waiting message without blocking; the latest state.
    const DownloadState& poll();

private:
    std::shared_ptr<std::atomic<bool>> cancelled_;
    Receiver<DownloadState> messages_;
    DownloadState state_ = Downloading{0};
    JoinHandle<void> worker_;
};

}  // namespace kivo::update
