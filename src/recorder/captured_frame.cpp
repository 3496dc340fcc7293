#include "recorder/captured_frame.hpp"

namespace kivo::recorder {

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
