#pragma once
// The independent tools the written files are checked with: ffprobe and
// ffmpeg for MP4, Pillow for GIF. Both output streams are collected.

#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "core/image.hpp"

extern char** environ;

namespace kivo::recorder::test {

struct ToolResult {
    int status = -1;
    std::string out;  // standard output
    std::string err;  // standard error
};

inline std::string drain(int fd) {
    std::string text;
    char buf[65536];
    for (ssize_t n; (n = ::read(fd, buf, sizeof buf)) > 0;) text.append(buf, std::size_t(n));
    ::close(fd);
    return text;
}

// Standard error goes to a file so that a tool filling both streams never blocks.
inline ToolResult run_tool(const std::vector<std::string>& argv) {
    std::vector<char*> args;
    for (const auto& a : argv) args.push_back(const_cast<char*>(a.c_str()));
    args.push_back(nullptr);
    int out[2];
    if (::pipe2(out, O_CLOEXEC) != 0) return {};
    char err_name[] = "/tmp/kivo-tool-err-XXXXXX";
    const int err_fd = ::mkstemp(err_name);
    ::unlink(err_name);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
    posix_spawn_file_actions_adddup2(&actions, out[1], 1);
    posix_spawn_file_actions_adddup2(&actions, err_fd, 2);
    pid_t pid = 0;
    const int rc = ::posix_spawnp(&pid, args[0], &actions, nullptr, args.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    ::close(out[1]);
    ToolResult result;
    if (rc != 0) {
        ::close(out[0]);
        ::close(err_fd);
        return result;
    }
    result.out = drain(out[0]);
    int status = 0;
    ::waitpid(pid, &status, 0);
    result.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    ::lseek(err_fd, 0, SEEK_SET);
    result.err = drain(err_fd);
    return result;
}

// "key=value" lines.
inline std::map<std::string, std::string> key_values(const std::string& text) {
    std::map<std::string, std::string> values;
    std::istringstream lines(text);
    for (std::string line; std::getline(lines, line);) {
        const auto eq = line.find('=');
        if (eq != std::string::npos) values[line.substr(0, eq)] = line.substr(eq + 1);
    }
    return values;
}

// Where a test keeps the files it wrote.
inline std::filesystem::path artifact_path(const std::string& name) {
    const std::filesystem::path dir = std::filesystem::path(KIVO_ARTIFACTS_DIR) / "video";
    std::filesystem::create_directories(dir);
    return dir / name;
}

// A gradient with a bright square that moves with the frame index.
inline RgbaImage moving_square(std::uint32_t w, std::uint32_t h, std::uint32_t index) {
    RgbaImage img = RgbaImage::filled(w, h);
    const std::uint32_t left = index * 5 % (w > 16 ? w - 16 : 1), top = h / 4;
    for (std::uint32_t y = 0; y < h; ++y)
        for (std::uint32_t x = 0; x < w; ++x) {
            std::uint8_t* p = img.at(x, y);
            const bool square = x >= left && x < left + 16 && y >= top && y < top + 16;
            p[0] = square ? 250 : std::uint8_t(x * 255 / w);
            p[1] = square ? 240 : std::uint8_t(y * 255 / h);
            p[2] = square ? 30 : 128;
            p[3] = 255;
        }
    return img;
}

}  // namespace kivo::recorder::test
