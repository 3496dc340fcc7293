/*
 * Keeps each thread's name and role in thread-local storage, so no lock is needed and a thread can
 * only change its own. Naming a thread updates the string, the plain buffer and the name the
 * system shows. The main mark outranks any given name, both in current_thread_name() and in the
 * buffer. panic_error() touches none of this state: it only turns a fatal report into an error.
 */
#include "core/thread.hpp"

#include <pthread.h>

#include <algorithm>
#include <cstring>

#include <fmt/format.h>

namespace kivo {
namespace {

struct ThreadIdentity {
    std::string name;  // empty: unnamed
    bool main = false;
    bool spawned = false;
};

thread_local ThreadIdentity identity;
// The same name in a plain buffer, readable from a signal handler.
thread_local char signal_safe_name[64] = "unnamed";

void set_signal_safe_name(const std::string& name) {
    std::size_t n = std::min(name.size(), sizeof signal_safe_name - 1);
    std::memcpy(signal_safe_name, name.data(), n);
    signal_safe_name[n] = '\0';
}

// Linux keeps at most 15 bytes of a thread's name; cut on a UTF-8 boundary.
std::string os_thread_name(const std::string& name) {
    if (name.size() <= 15) return name;
    // name[end] is the first byte dropped, so a continuation byte there means the cut would split
    // a character. With 14 ASCII bytes and then a two-byte letter, byte 15 is a continuation byte
    // and the cut moves back to 14.
    std::size_t end = 15;
    while (end > 0 && (static_cast<unsigned char>(name[end]) & 0xC0) == 0x80) --end;
    return name.substr(0, end);
}

}  // namespace

namespace detail {

void set_thread_name(const std::string& name) {
    identity.name = name;
    if (!identity.main) set_signal_safe_name(name.empty() ? "unnamed" : name);
    if (!name.empty()) pthread_setname_np(pthread_self(), os_thread_name(name).c_str());
}

void enter_spawned_thread(const std::string& name) {
    set_thread_name(name);
    identity.spawned = true;
}

bool in_spawned_thread() { return identity.spawned; }

const char* thread_name_for_signal() { return signal_safe_name; }

Error panic_error(const std::string& thread_name, const FatalInfo& info) {
    std::string report = fmt::format("panicked at {}:{}:{}", info.file, info.line, info.column);
    if (!info.message.empty()) report += ": " + info.message;
    std::string outer = thread_name.empty() ? "thread panicked" : thread_name + " panicked";
    return Error(std::move(report)).context(std::move(outer));
}

}  // namespace detail

std::string current_thread_name() {
    if (identity.main) return "main";
    if (!identity.name.empty()) return identity.name;
    return "unnamed";
}

void mark_main_thread() {
    identity.main = true;
    set_signal_safe_name("main");
}

bool is_main_thread() { return identity.main; }

}  // namespace kivo
