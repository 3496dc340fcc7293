#pragma once
// Pictures a test keeps for a person to look at: always, in a folder of the
// build's artifacts, or only when $KIVO_SNAPSHOT_DIR names a folder for them.

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <span>
#include <string>

#include "core/atomic_file.hpp"
#include "core/image.hpp"

namespace kivo::test_support {

// Writes `image` as `dir`/NAME.png, making the folder when it is missing.
inline void keep_screenshot(const RgbaImage& image, const std::filesystem::path& dir, const std::string& name) {
    std::filesystem::create_directories(dir);
    auto bytes = encode_png(image, 1);
    ASSERT_TRUE(bytes.has_value());
    ASSERT_TRUE(write_file_atomic(dir / (name + ".png"), std::as_bytes(std::span(*bytes))).has_value());
}

// Writes `image` as NAME.png into $KIVO_SNAPSHOT_DIR when that is set.

inline void keep_snapshot(const RgbaImage& image, const std::string& name) {
    const char* dir = std::getenv("KIVO_SNAPSHOT_DIR");
    if (!dir) return;
    const auto png = encode_png(image);
    ASSERT_TRUE(png);
    std::ofstream(std::string(dir) + "/" + name + ".png", std::ios::binary)
        .write(reinterpret_cast<const char*>(png->data()), std::streamsize(png->size()));
}

}  // namespace kivo::test_support
