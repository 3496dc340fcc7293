#pragma once
// Saving part of a video as a new file beside it: the trim range in the
// source's own format (re-encoded), or as an animated GIF. The export runs on
// a detached thread that writes the name's hidden part file and moves it into
// place; its one outcome arrives on a channel that the UI polls.

#include <atomic>
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <memory>
#include <mutex>
#include <string>
#include <variant>
#include <vector>

#include "core/channel.hpp"
#include "core/clock.hpp"
#include "core/error.hpp"
#include "core/waker.hpp"

namespace kivo::player {

// `gif_quality` of an export in the source's own format.
inline constexpr std::uint8_t kSameFormat = 255;

struct ExportRequest {
    std::filesystem::path source;
    double trim_in = 0;
    double trim_out = 0;
    std::uint8_t gif_quality = kSameFormat;  // else 0 Small, 1 Balanced, 2 High
};

// What a finished export sends: where the copy now lies, and how many of its
// frames could not be decoded and were left out of it.
struct ExportSaved {
    std::filesystem::path path;
    std::size_t frames_left_out = 0;
};

// Held by the UI while an export runs.
struct ExportHandle {
    Receiver<Result<ExportSaved>> outcome;
    Clock::Instant started;
    std::shared_ptr<std::atomic<bool>> cancel;
};

namespace export_status {
struct Running {};
struct Saved {
    std::filesystem::path path;
    std::size_t frames_left_out = 0;
};
struct Cancelled {};
struct Failed {
    std::string text;  // ready for the notice
};
}  // namespace export_status

using ExportStatus =
    std::variant<export_status::Running, export_status::Saved, export_status::Cancelled, export_status::Failed>;

// "Saved {name}", telling how many frames were left out when some were.
std::string saved_notice(const export_status::Saved& saved);

// Reserves a fresh capture-style name beside the source and starts the
// export thread; `waker` is woken once its outcome is sent.
ExportHandle start_export(const ExportRequest& request, Waker waker, const Clock& clock = kivo::clock());

// Never blocks.
ExportStatus poll_export(ExportHandle& handle);

// Exports that outlived the player that started them; shared by the players
// and the application, which polls them every frame and cancels them on quit.
class RunningExports {
public:
    void add(ExportHandle handle);
    // The finished ones, taken out in list order with their statuses.
    std::vector<ExportStatus> take_finished();
    // Takes every export out, cancels them all, and waits for their outcomes
    // until `deadline` (real time); the outcomes are dropped.
    void cancel_and_wait(std::chrono::steady_clock::time_point deadline);

private:
    std::mutex mutex_;
    std::vector<ExportHandle> list_;
};

}  // namespace kivo::player
