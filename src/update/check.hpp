#pragma once
// The update check: the manifest fetched on a worker, compared with the
// running version, and the daily schedule that starts it. Held by the
// application, which applies each report to its settings and notice; this
// object only decides, over the program's clock.

#include <chrono>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <variant>

#include "core/channel.hpp"
#include "core/clock.hpp"
#include "core/notice.hpp"
#include "core/thread.hpp"
#include "update/http_get.hpp"
#include "update/latest.hpp"

namespace kivo::update {

struct CheckFailed {
    std::string text;
    bool operator==(const CheckFailed&) const = default;
};
struct UpToDate {
    bool operator==(const UpToDate&) const = default;
};
struct NewerFound {
    Latest latest;
    bool operator==(const NewerFound&) const = default;
};
using CheckResult = std::variant<CheckFailed, UpToDate, NewerFound>;

// The check itself, on the calling thread, against `running` (the program's version).
CheckResult check_for_update(std::string_view url, std::string_view running, const HttpOptions& options = {});

// A check under way: its result arrives on `result`; `worker` is joined once it has.
struct RunningCheck {
    Receiver<CheckResult> result;
    JoinHandle<void> worker;
};
// Starts the check of manifest_address() on a worker that calls `repaint` after its result.
RunningCheck launch_check(std::function<void()> repaint);

// What a finished check means for the user interface.
struct CheckReport {
    CheckResult result;  // UpToDate: forget any known update; NewerFound: keep this one
    bool manual = false;
    std::optional<Notice> notice;  // for manual checks only
    bool clear_dismissed = false;  // a manual find shows a dismissed version again
};

class UpdateChecker {
public:
    using Launch = std::function<RunningCheck()>;
    static constexpr std::chrono::seconds kFirstCheck{5};
    static constexpr std::chrono::seconds kEveryDay{86'400};

    // The first automatic check falls due 5 seconds from now.
    UpdateChecker(const Clock& clock, Launch launch);
    ~UpdateChecker();
    UpdateChecker(const UpdateChecker&) = delete;
    UpdateChecker& operator=(const UpdateChecker&) = delete;

    // Starts a check unless one runs; a manual request makes a running check manual.
    void start(bool manual);
    bool running() const { return running_.has_value(); }

    // The daily schedule, every frame. With automatic checks off nothing moves.
    // Before the due time: how long until it, for a repaint then. At or past
    // it: the next one a day later, and an automatic check started.
    std::optional<Clock::WallTime::duration> schedule(bool automatic);
    Clock::WallTime next_due() const { return next_due_; }

    // The finished check, once, without waiting.
    std::optional<CheckReport> poll();

private:
    const Clock& clock_;
    Launch launch_;
    std::optional<RunningCheck> running_;
    bool manual_ = false;
    Clock::WallTime next_due_;
};

// "Couldn't check for updates: {}", the reason cut to 60 characters.
std::string check_failed_notice(std::string_view reason);

}  // namespace kivo::update
