#pragma once
// The crash report: every fatal error, and every fatal signal, leaves one
// entry in "crash.log" in the per-user config folder "Kivo".

#include <ctime>
#include <filesystem>
#include <optional>
#include <string>

#include "core/fatal.hpp"

namespace kivo::startup {

// Takes the fatal hook in force and installs the crash hook, which writes its
// entry and then calls the hook it took. Also writes an entry for SIGSEGV,
// SIGABRT, SIGBUS, SIGFPE and SIGILL before the signal's default action.
// SIGXFSZ does not end the process: the write past the file-size limit fails
// with EFBIG instead, and the first one leaves an entry. Later calls do nothing.
void install_crash_hook();

// Appends the entry for `info` to crash.log (creating the folder) and then
// calls `previous`. Nothing that goes wrong leaves it.
void write_crash_report(const FatalHook& previous, const FatalInfo& info);

// "{local time} Kivo {version} on thread {name}: panicked at {file}:{line}:{column}"
// followed by ":\n{message}" when there is a message, and a line feed.
std::string crash_entry(const std::tm& local_time, const FatalInfo& info);

// $XDG_CONFIG_HOME/Kivo/crash.log (or ~/.config/Kivo/crash.log).
std::optional<std::filesystem::path> crash_log_path();

}  // namespace kivo::startup
