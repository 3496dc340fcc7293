/*
 * Fetches the manifest, compares its version with the running one, and turns the outcome into a
 * report for the interface. launch_check does this on a worker, and the result comes back over a
 * channel. UpdateChecker holds at most one such check: schedule and start open it, poll closes it
 * and words the notice. Its members have no lock, so its calls belong on one thread.
 */
#include "update/check.hpp"

#include <fmt/format.h>

#include "core/log.hpp"
#include "core/utf8.hpp"
#include "core/version.hpp"
#include "update/fetch_manifest.hpp"
#include "update/installed_copy.hpp"
#include "update/version_number.hpp"

namespace kivo::update {

namespace {

constexpr std::size_t kReasonLength = 60;

std::string product_version_text(std::string_view version) { return fmt::format("Kivo {}", version); }

}  // namespace

CheckResult check_for_update(std::string_view url, std::string_view running, const HttpOptions& options) {
    auto latest = fetch_manifest(url, options);
    if (!latest) return CheckFailed{latest.error().full()};
    if (!is_newer(latest->version, running)) return UpToDate{};
    return NewerFound{std::move(*latest)};
}

RunningCheck launch_check(std::function<void()> repaint) {
    auto [sender, receiver] = channel<CheckResult>();
    auto worker = spawn("", [sender = std::move(sender), repaint = std::move(repaint)] {
        CheckResult result = check_for_update(manifest_address(), kVersion);
        // The banner asks whether a package owns the program; the package
        // lists are read here so the first frame that asks finds them known.
        if (std::holds_alternative<NewerFound>(result))
            if (const auto& copy = installed_copy()) installed_by_package(*copy);
        // Sent before the repaint, so the frame it causes finds the result waiting.
        sender.send(std::move(result));
        if (repaint) repaint();
    });
    return RunningCheck{std::move(receiver), std::move(worker)};
}

// Counts code points, not bytes, so the cut never splits a character. A reason of 60 stays whole;
// one of 61 becomes its first 59 plus the ellipsis, 60 again.
std::string check_failed_notice(std::string_view reason) {
    const std::u32string points = decode_utf8(reason);
    std::string shown;
    if (points.size() <= kReasonLength) {
        shown = utf8_lossy(reason);
    } else {
        for (std::size_t i = 0; i + 1 < kReasonLength; ++i) append_utf8(shown, points[i]);
        shown += "…";
    }
    return fmt::format("Couldn't check for updates: {}", shown);
}

UpdateChecker::UpdateChecker(const Clock& clock, Launch launch)
    : clock_(clock), launch_(std::move(launch)), next_due_(clock.wall_now() + kFirstCheck) {}

UpdateChecker::~UpdateChecker() {
    // A check still under way holds nothing of ours and ends within its time
    // limit; quitting does not wait for it.
    if (running_ && running_->worker.joinable()) running_->worker.detach();
}

void UpdateChecker::start(bool manual) {
    if (running_) {
        // A running check can turn manual but never back, so an automatic start can't silence the
        // notice a user is waiting for.
        manual_ = manual_ || manual;
        return;
    }
    running_ = launch_();
    manual_ = manual;
}

std::optional<Clock::WallTime::duration> UpdateChecker::schedule(bool automatic) {
    // next_due_ stays put while automatic checks are off, so switching them on after it has passed
    // starts a check at once.
    if (!automatic) return std::nullopt;
    const auto now = clock_.wall_now();
    if (now < next_due_) return next_due_ - now;
    // Counted from now, not from the old due time: after three days asleep one check starts, not
    // three.
    next_due_ = now + kEveryDay;
    start(false);
    return std::nullopt;
}

std::optional<CheckReport> UpdateChecker::poll() {
    if (!running_) return std::nullopt;
    auto message = running_->result.try_recv();
    // Empty means the worker is still busy; any other error falls through, so the finished check
    // is cleared and a new one can start.
    if (!message && message.error() == TryRecvError::Empty) return std::nullopt;
    if (running_->worker.joinable()) (void)running_->worker.join();
    running_.reset();
    if (!message) return std::nullopt;  // the worker ended without a result: forgotten

    CheckReport report{std::move(*message), std::exchange(manual_, false), std::nullopt, false};
    const auto app = log::target("kivo::app");
    if (const auto* failed = std::get_if<CheckFailed>(&report.result)) {
        app->info("update check failed: {}", failed->text);
        if (report.manual) report.notice = Notice::failed(check_failed_notice(failed->text));
    } else if (std::holds_alternative<UpToDate>(report.result)) {
        if (report.manual) report.notice = Notice::done(product_version_text(kVersion) + " is the latest version");
    } else {
        const auto available = product_version_text(std::get<NewerFound>(report.result).latest.version) +
                               " is available";
        app->info("{}", available);
        if (report.manual) {
            report.notice = Notice::done(available);
            report.clear_dismissed = true;
        }
    }
    return report;
}

}  // namespace kivo::update
