#include "core/kept_buffers.hpp"

#include <algorithm>

namespace kivo {

KeptBytes KeptBuffers::take(std::size_t size) {
    KeptBytes out;
    {
        std::lock_guard lock(mutex_);
        // The smallest kept buffer that holds `size`, so that a larger one
        // stays for a larger take; else the largest, which grows least.
        const auto better = [size](const auto& a, const auto& b) {
            const bool a_fits = a.capacity() >= size, b_fits = b.capacity() >= size;
            if (a_fits != b_fits) return a_fits;
            return a_fits ? a.capacity() < b.capacity() : a.capacity() > b.capacity();
        };
        const auto best = std::min_element(free_.begin(), free_.end(), better);
        if (best != free_.end()) {
            out = std::move(*best);
            free_.erase(best);
        }
    }
    out.resize(size);
    return out;
}

void KeptBuffers::give_back(KeptBytes buffer) {
    if (buffer.capacity() == 0 || buffer.capacity() > max_bytes_) return;
    std::lock_guard lock(mutex_);
    if (free_.size() < keep_) free_.push_back(std::move(buffer));
}

RgbaImage KeptPictures::take() {
    RgbaImage out;
    {
        std::lock_guard lock(mutex_);
        if (free_.empty()) return out;
        out = std::move(free_.back());
        free_.pop_back();
    }
    out.width = out.height = 0;
    out.pixels.clear();
    return out;
}

void KeptPictures::give_back(RgbaImage picture) {
    if (picture.pixels.capacity() == 0) return;
    std::lock_guard lock(mutex_);
    if (free_.size() < keep_) free_.push_back(std::move(picture));
}

KeptBuffers& encode_buffers() {
    // The compressed output of a 4K picture (a JPEG), of which only the
    // pages the data reached were touched, and room for a second encode at
    // the same time.
    static KeptBuffers kept(4, std::size_t(160) << 20);
    return kept;
}

}  // namespace kivo
