#pragma once
// What the recording benchmarks share for setting kivo's recorder beside
// ffmpeg's x11grab: their settings from the environment, the processes they
// start, the busy machine they record on, and ffmpeg's command at the
// recorder's own preset, tune and bit rate.

#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "app/private_desk.hpp"
#include "recorder/mp4_writer.hpp"

extern char** environ;

namespace kivo::recorder {

// The number in the environment variable `name`, at least `least`; `otherwise` when unset.
inline int bench_setting(const char* name, int otherwise, int least) {
    const char* text = std::getenv(name);
    return text && *text ? std::max(least, std::atoi(text)) : otherwise;
}

// Starts `argv` with this process's environment, its output thrown away;
// `pass_fd` becomes its descriptor 3.
inline pid_t spawn_process(const std::vector<std::string>& argv, int pass_fd = -1) {
    std::vector<std::string> env;
    for (char** e = environ; *e; ++e) env.emplace_back(*e);
    return bench::Child::spawn(argv, env, pass_fd).pid;
}

inline void end_process(pid_t pid) {
    if (pid <= 0) return;
    ::kill(pid, SIGKILL);
    ::waitpid(pid, nullptr, 0);
}

// `count` spinning processes (`yes` into /dev/null), ended with the object.
struct Load {
    std::vector<pid_t> spinners;
    explicit Load(int count) {
        for (int i = 0; i < count; ++i) spinners.push_back(spawn_process({"yes"}));
    }
    ~Load() {
        for (pid_t pid : spinners) end_process(pid);
    }
    Load(const Load&) = delete;
    Load& operator=(const Load&) = delete;
};

// The spinners KIVO_BENCH_LOAD asks for: 8 by default, 0 for none.
inline int bench_load() { return bench_setting("KIVO_BENCH_LOAD", 8, 0); }

// ffmpeg recording `width` x `height` pixels at `x`, `y` of `display` with
// libx264 as kivo's recorder encodes: veryfast, zerolatency, high profile,
// no B-frames, a keyframe every 2 seconds, its bit rate; its progress
// reports go to `progress`.
inline std::vector<std::string> x11grab_command(const std::string& display, int x, int y, std::uint32_t width,
                                                std::uint32_t height, std::uint32_t fps,
                                                const std::filesystem::path& out,
                                                const std::filesystem::path& progress) {
    const std::string kbits = std::to_string(mp4_bit_rate(width, height, fps) / 1000) + "k";
    return {"ffmpeg", "-nostdin", "-v", "error", "-y", "-f", "x11grab", "-framerate", std::to_string(fps),
            "-video_size", std::to_string(width) + "x" + std::to_string(height), "-i",
            display + "+" + std::to_string(x) + "," + std::to_string(y), "-c:v", "libx264", "-preset", "veryfast",
            "-tune", "zerolatency", "-profile:v", "high", "-b:v", kbits, "-bf", "0", "-g", std::to_string(2 * fps),
            "-pix_fmt", "yuv420p", "-progress", progress.string(), out.string()};
}

// The last value of `key` in ffmpeg's progress reports; 0 before the first.
inline double ffmpeg_progress(const std::filesystem::path& progress, const std::string& key) {
    std::ifstream in(progress);
    std::string line;
    double value = 0;
    while (std::getline(in, line))
        if (line.starts_with(key + "=")) value = std::atof(line.c_str() + key.size() + 1);
    return value;
}

// The grabbed frames ffmpeg encoded, from its last progress report: the
// frames it wrote less those it repeated to keep the rate.
inline double ffmpeg_frames_kept(const std::filesystem::path& progress) {
    return ffmpeg_progress(progress, "frame") - ffmpeg_progress(progress, "dup_frames");
}

}  // namespace kivo::recorder
