#pragma once
// The peak resident memory of this process, for tests that bound what a piece
// of work may hold at once (run in a child, so that nothing before counts).

#include <fstream>
#include <string>

namespace kivo::test_support {

// The peak resident memory of this process in KiB (VmHWM), which writing
// "5" to /proc/self/clear_refs sets back to what is resident now; -1 when
// the kernel does not say.
inline long resident_peak_kib() {
    std::ifstream status("/proc/self/status");
    std::string line;
    while (std::getline(status, line))
        if (line.starts_with("VmHWM:")) return std::stol(line.substr(6));
    return -1;
}

}  // namespace kivo::test_support
