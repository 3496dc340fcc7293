#pragma once
// Replacing the program file with a verified download, in-process: the new
// bytes go to an exclusive temporary file beside the program (hashed again
// while copied, so the file that runs is the file that was checked), take the
// old file's mode without set-id bits, reach the disk, and are renamed over
// the program in one step. A failure replaces nothing and leaves nothing.

#include <filesystem>
#include <functional>

#include "core/error.hpp"
#include "update/download.hpp"

namespace kivo::update {

// The swap alone.
Result<void> replace_program(const Ready& ready);

// What follows a successful swap; the application finishes its work first.
struct AfterInstall {
    std::function<void()> finish;
    // Starts the program at this path (the new file: /proc/self/exe would
    // still name the old one) and ends this process.
    std::function<void(const std::filesystem::path&)> restart;
};

// The swap, then the download folder removed, `finish`, and `restart` given
// the program's path. On failure neither is called.
Result<void> install_update(const Ready& ready, const AfterInstall& after);

}  // namespace kivo::update
