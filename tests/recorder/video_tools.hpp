#pragma once
// The independent tools the written files are checked with: ffprobe and
// ffmpeg for MP4, Pillow for GIF.

#include <filesystem>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "core/image.hpp"
#include "test_support/process.hpp"

namespace kivo::recorder::test {

// Runs a tool to its end, collecting both output streams.
inline test_support::ProcessResult run_tool(const std::vector<std::string>& argv) {
    return test_support::run_process(argv, "/dev/null", test_support::Output::CollectBoth);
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
