#include "recorder/captured_frame.hpp"

#include <algorithm>

namespace kivo::recorder {

void FramePool::fill(std::uint32_t width, std::uint32_t height, std::size_t count) {
    const std::size_t bytes = std::size_t(width) * height * 4;
    std::size_t missing = 0;
    {
        std::lock_guard lock(mutex_);
        // Buffers of another size are no use to the takers to come.
        std::erase_if(free_, [bytes](const std::vector<std::uint8_t>& b) { return b.size() != bytes; });
        count = std::min(count, keep_);
        missing = count > free_.size() ? count - free_.size() : 0;
    }
    // Made zeroed, which writes every page once: here, not in a frame.
    std::vector<std::vector<std::uint8_t>> made;
    for (std::size_t i = 0; i < missing; ++i) made.emplace_back(bytes);
    for (auto& buffer : made) give_back(std::move(buffer));
}

RgbaImage FramePool::take(std::uint32_t width, std::uint32_t height) {
    RgbaImage picture;
    picture.width = width;
    picture.height = height;
    {
        std::lock_guard lock(mutex_);
        if (!free_.empty()) {
            picture.pixels = std::move(free_.back());
            free_.pop_back();
        }
    }
    // A kept buffer of this size is used as it is; only a new one is cleared.
    picture.pixels.resize(std::size_t(width) * height * 4);
    return picture;
}

void FramePool::give_back(std::vector<std::uint8_t> pixels) {
    if (pixels.empty()) return;
    std::lock_guard lock(mutex_);
    if (free_.size() < keep_) free_.push_back(std::move(pixels));
}

std::size_t FramePool::kept() const {
    std::lock_guard lock(mutex_);
    return free_.size();
}

CapturedFrame& CapturedFrame::operator=(CapturedFrame&& other) noexcept {
    if (this != &other) {
        give_back();
        image = std::move(other.image);
        time = other.time;
        pool = std::move(other.pool);
    }
    return *this;
}

void CapturedFrame::give_back() noexcept {
    if (!pool) return;
    try {
        pool->give_back(std::move(image.pixels));
    } catch (...) {
        // Memory that cannot be kept is freed.
    }
    pool.reset();
}

}  // namespace kivo::recorder
