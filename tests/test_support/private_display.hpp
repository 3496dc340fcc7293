#pragma once
// A private X server for a test: Xvfb picks a free display number itself
// (-displayfd), so that tests running side by side never share one.

#include <cstdlib>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "test_support/process.hpp"

namespace kivo::test_support {

struct XvfbOptions {
    std::string screen = "1920x1080x24";
    // -terminate: the server ends by itself once its last client has gone;
    // otherwise -noreset keeps it as it is between clients until stopped.
    bool end_with_last_client = false;
    std::filesystem::path log_file;  // its standard error; empty: /dev/null
    std::vector<std::string> extra_arguments;  // such as {"-extension", "RECORD"}
};

class PrivateXvfb {
public:
    // False, with the reason in `error`, when the server does not come up
    // within 30 seconds.
    bool start(const XvfbOptions& options, std::string* error = nullptr);
    // ":N"
    const std::string& display() const { return display_; }
    void stop() { server_.kill_group(); }
    // Leaves the server running after this object (see end_with_last_client).
    void detach() { server_.detach(); }

private:
    ChildProcess server_;
    std::string display_;
};

// Starts a server (640 x 480 unless `screen` says otherwise) for the whole
// test process and points DISPLAY at it; false when it did not start. It ends
// with its last client, so it never outlives the test even when the test
// dies. Call it before GTK starts.
// Helpers that would also connect to the display and outlive the test are
// kept away: the accessibility bridge, and a session bus launched on demand
// when there is none.
bool start_private_display(const std::string& screen = "640x480x24");

// Runs `fn` with DISPLAY set to `display` (":N"), so that what it opens
// connects there, and puts DISPLAY back as it was, unset included, before
// handing back what `fn` returned.
template <typename Fn>
auto with_display(const std::string& display, Fn&& fn) {
    struct Restore {
        std::optional<std::string> saved;
        ~Restore() {
            if (saved)
                ::setenv("DISPLAY", saved->c_str(), 1);
            else
                ::unsetenv("DISPLAY");
        }
    };
    const char* before = std::getenv("DISPLAY");
    const Restore restore{before ? std::optional<std::string>(before) : std::nullopt};
    ::setenv("DISPLAY", display.c_str(), 1);
    return fn();
}

}  // namespace kivo::test_support
