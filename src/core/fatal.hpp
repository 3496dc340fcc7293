#pragma once
// Fatal errors: failed internal checks. Raising one runs the process-wide
// fatal hook on the failing thread first (the crash report), then ends the
// thread: a worker started by kivo::spawn reports it at join(); on the main
// thread the process ends with status 101.

#include <functional>
#include <source_location>
#include <string>

namespace kivo {

struct FatalInfo {
    std::string file;
    unsigned line = 0;
    unsigned column = 0;
    std::string message;  // empty when the failure carries no text
    std::string thread;   // "main", the thread's name, or "unnamed"
};

// Thrown through a worker's stack after the hook ran; kivo::spawn catches it.
struct Panic {
    FatalInfo info;
};

using FatalHook = std::function<void(const FatalInfo&)>;

// Takes the hook in force out (the default one writes the report to stderr)
// and installs `hook` in its place.
FatalHook take_fatal_hook();
void set_fatal_hook(FatalHook hook);

// The default hook's text: "thread '{thread}' panicked at {file}:{line}:{column}:\n{message}".
void default_fatal_hook(const FatalInfo& info);

[[noreturn]] void fatal(std::string message,
                        std::source_location where = std::source_location::current());

// Name of the calling thread as the crash report gives it.
std::string current_thread_name();
// Called once by main() so that its thread reports as "main".
void mark_main_thread();
bool is_main_thread();

}  // namespace kivo

#define KIVO_CHECK(cond, msg)                                   \
    do {                                                        \
        if (!(cond)) ::kivo::fatal((msg), std::source_location::current()); \
    } while (0)
