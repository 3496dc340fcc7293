#include "core/fatal.hpp"

#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <mutex>

#include <fmt/format.h>

#include "core/thread.hpp"

namespace kivo {
namespace {

std::mutex hook_mutex;
FatalHook installed_hook;  // empty: the default hook

FatalHook hook_in_force() {
    std::lock_guard lock(hook_mutex);
    return installed_hook ? installed_hook : FatalHook(default_fatal_hook);
}

// A fatal error raised while the hook runs would run the hook again forever.
thread_local bool handling_fatal = false;

[[noreturn]] void end_process() {
    std::fflush(nullptr);  // log records and the report go through stdio
    _exit(101);
}

}  // namespace

FatalHook take_fatal_hook() {
    std::lock_guard lock(hook_mutex);
    FatalHook taken = installed_hook ? std::move(installed_hook) : FatalHook(default_fatal_hook);
    installed_hook = nullptr;
    return taken;
}

void set_fatal_hook(FatalHook hook) {
    std::lock_guard lock(hook_mutex);
    installed_hook = std::move(hook);
}

void default_fatal_hook(const FatalInfo& info) {
    std::string text = fmt::format("thread '{}' panicked at {}:{}:{}", info.thread, info.file,
                                   info.line, info.column);
    if (!info.message.empty()) text += ":\n" + info.message;
    text += "\n";
    std::fputs(text.c_str(), stderr);
    std::fflush(stderr);
}

void fatal(std::string message, std::source_location where) {
    FatalInfo info{where.file_name(), static_cast<unsigned>(where.line()),
                   static_cast<unsigned>(where.column()), std::move(message), current_thread_name()};
    if (handling_fatal) {
        std::fputs("fatal error while handling a fatal error, aborting\n", stderr);
        std::abort();
    }
    handling_fatal = true;
    hook_in_force()(info);
    handling_fatal = false;
    // Only threads started by spawn() have someone to hand the failure to;
    // on the main thread, or a thread we did not start, the process ends.
    if (!detail::in_spawned_thread() || is_main_thread()) end_process();
    throw Panic{std::move(info)};
}

}  // namespace kivo
