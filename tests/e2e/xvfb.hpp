#pragma once
// A private X server for one test: Xvfb picks a free display number itself
// (-displayfd), 1920 x 1080 at 24 bits.

#include <filesystem>
#include <string>

#include "process.hpp"

namespace kivo::e2e {

class PrivateXvfb {
public:
    // Fails the calling test when the server does not come up.
    bool start(const std::filesystem::path& log_file);
    // ":N"
    const std::string& display() const { return display_; }
    void stop() { server_.kill_group(); }

private:
    ChildProcess server_;
    std::string display_;
};

}  // namespace kivo::e2e
