#pragma once
// The independent tools the written files are checked with: ffprobe and
// ffmpeg for MP4, Pillow for GIF.

#include <algorithm>
#include <array>
#include <filesystem>
#include <map>
#include <span>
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

// The sample table of an MP4's one video track, read straight from its boxes.
struct Mp4Samples {
    std::vector<std::uint64_t> offsets;
    std::vector<std::uint32_t> sizes;
    std::vector<std::uint32_t> sync;  // the key-frame table as stored: 1-based sample numbers
};

inline std::uint64_t big_endian(std::span<const std::uint8_t> b, std::size_t at, int n) {
    std::uint64_t v = 0;
    for (int i = 0; i < n; ++i) v = v << 8 | b[at + std::size_t(i)];
    return v;
}

// Walks the boxes of `b` and the containers on the way to the sample table.
inline void read_sample_boxes(std::span<const std::uint8_t> b, Mp4Samples& out) {
    for (std::size_t at = 0; at + 8 <= b.size();) {
        std::uint64_t size = big_endian(b, at, 4);
        std::size_t header = 8;
        if (size == 1) {
            size = big_endian(b, at + 8, 8);
            header = 16;
        }
        if (size < header || at + size > b.size()) return;
        const std::string type(b.begin() + long(at) + 4, b.begin() + long(at) + 8);
        const auto body = b.subspan(at + header, std::size_t(size) - header);
        if (type == "moov" || type == "trak" || type == "mdia" || type == "minf" || type == "stbl")
            read_sample_boxes(body, out);
        // Full boxes: version and flags, then the count, then the entries.
        const auto count = body.size() >= 8 ? std::size_t(big_endian(body, 4, 4)) : 0;
        if (type == "stss")
            for (std::size_t i = 0; i < count; ++i) out.sync.push_back(std::uint32_t(big_endian(body, 8 + 4 * i, 4)));
        if (type == "stco")
            for (std::size_t i = 0; i < count; ++i) out.offsets.push_back(big_endian(body, 8 + 4 * i, 4));
        if (type == "co64")
            for (std::size_t i = 0; i < count; ++i) out.offsets.push_back(big_endian(body, 8 + 8 * i, 8));
        if (type == "stsz") {
            const auto sample_count = std::size_t(big_endian(body, 8, 4));
            for (std::size_t i = 0; i < sample_count; ++i)
                out.sizes.push_back(std::uint32_t(big_endian(body, 12 + 4 * i, 4)));
        }
        at += std::size_t(size);
    }
}

// The 1-based numbers of the samples that hold an IDR picture, found by
// reading each sample's length-prefixed NAL units.
inline std::vector<std::uint32_t> idr_samples(std::span<const std::uint8_t> file, const Mp4Samples& samples) {
    std::vector<std::uint32_t> idr;
    for (std::size_t i = 0; i < samples.sizes.size() && i < samples.offsets.size(); ++i) {
        const auto sample = file.subspan(std::size_t(samples.offsets[i]), samples.sizes[i]);
        bool key = false;
        for (std::size_t at = 0; at + 5 <= sample.size(); at += 4 + std::size_t(big_endian(sample, at, 4)))
            key = key || (sample[at + 4] & 0x1f) == 5;
        if (key) idr.push_back(std::uint32_t(i + 1));
    }
    return idr;
}

// A gradient with a bright square that moves with the frame index: one pixel of it.
inline std::array<std::uint8_t, 4> square_pixel(std::uint32_t w, std::uint32_t h, std::uint32_t index, std::uint32_t x,
                                                std::uint32_t y) {
    const std::uint32_t left = index * 5 % (w > 16 ? w - 16 : 1), top = h / 4;
    const bool square = x >= left && x < left + 16 && y >= top && y < top + 16;
    return {square ? std::uint8_t(250) : std::uint8_t(x * 255 / w), square ? std::uint8_t(240) : std::uint8_t(y * 255 / h),
            square ? std::uint8_t(30) : std::uint8_t(128), 255};
}

// The whole picture.
inline RgbaImage moving_square(std::uint32_t w, std::uint32_t h, std::uint32_t index) {
    RgbaImage img = RgbaImage::filled(w, h);
    for (std::uint32_t y = 0; y < h; ++y)
        for (std::uint32_t x = 0; x < w; ++x) {
            const auto pixel = square_pixel(w, h, index, x, y);
            std::copy(pixel.begin(), pixel.end(), img.at(x, y));
        }
    return img;
}

}  // namespace kivo::recorder::test
