#pragma once
// The resident memory of this process, now and at its peak, for tests that
// bound what a piece of work may hold at once or keep after it (run in a
// child, so that nothing before counts).

#include <fstream>
#include <string>

namespace kivo::test_support {

// A field of /proc/self/status in KiB; -1 when the kernel does not say.
inline long status_kib(const std::string& field) {
    std::ifstream status("/proc/self/status");
    std::string line;
    while (std::getline(status, line))
        if (line.starts_with(field + ":")) return std::stol(line.substr(field.size() + 1));
    return -1;
}

// The peak resident memory of this process in KiB (VmHWM), which writing
// "5" to /proc/self/clear_refs sets back to what is resident now.
inline long resident_peak_kib() { return status_kib("VmHWM"); }

// The resident memory of this process now, in KiB (VmRSS).
inline long resident_kib() { return status_kib("VmRSS"); }

}  // namespace kivo::test_support
