#pragma once
// The processor time a process, or each of its threads, has used so far,
// read from /proc.

#include <sys/types.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <sstream>
#include <string>

namespace kivo::test_support {

struct CpuTime {
    std::string name;  // the command or thread name
    long ticks = 0;    // user and system, in clock ticks

    double seconds() const { return double(ticks) / double(::sysconf(_SC_CLK_TCK)); }
};

// From a /proc/.../stat file; nothing when it cannot be read.
inline CpuTime read_cpu_time(const std::filesystem::path& stat_file) {
    std::ifstream in(stat_file);
    const std::string stat((std::istreambuf_iterator<char>(in)), {});
    const auto open = stat.find('('), close = stat.rfind(')');
    if (open == std::string::npos || close == std::string::npos || close + 2 > stat.size()) return {};
    // The fields after the name's closing bracket: utime and stime are the 12th and 13th.
    std::istringstream fields(stat.substr(close + 2));
    std::string field;
    long ticks = 0;
    for (int i = 1; i <= 13 && fields >> field; ++i)
        if (i >= 12) ticks += std::stol(field);
    return {stat.substr(open + 1, close - open - 1), ticks};
}

inline CpuTime process_cpu_time(pid_t pid) { return read_cpu_time("/proc/" + std::to_string(pid) + "/stat"); }

// Each live thread's time, by thread id.
inline std::map<std::string, CpuTime> thread_cpu_times(pid_t pid) {
    std::map<std::string, CpuTime> out;
    std::error_code ec;
    for (const auto& task : std::filesystem::directory_iterator("/proc/" + std::to_string(pid) + "/task", ec))
        out[task.path().filename().string()] = read_cpu_time(task.path() / "stat");
    return out;
}

}  // namespace kivo::test_support
