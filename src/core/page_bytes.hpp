#pragma once
// A large buffer used once, on pages of its own that go back to the system
// the moment it is destroyed. malloc keeps such a block once freed: freeing a
// block it had mapped on its own raises the size it maps directly to that
// block's (up to 32 MiB), so the next block of the same size (a second encode
// of the same picture) comes from a heap it keeps, resident beside whatever
// the program holds next.

#include <cstddef>
#include <cstdint>

#include "core/error.hpp"

namespace kivo {

class PageBytes {
public:
    // `size` bytes, not cleared (the system's fresh pages read as zero).
    static Result<PageBytes> map(std::size_t size);

    PageBytes() = default;
    ~PageBytes();
    PageBytes(PageBytes&& other) noexcept;
    PageBytes& operator=(PageBytes&& other) noexcept;
    PageBytes(const PageBytes&) = delete;
    PageBytes& operator=(const PageBytes&) = delete;

    std::uint8_t* data() { return data_; }
    const std::uint8_t* data() const { return data_; }
    std::size_t size() const { return size_; }

private:
    void release();

    std::uint8_t* data_ = nullptr;
    std::size_t size_ = 0;
    std::size_t length_ = 0;  // mapped: `size_` rounded up to whole huge pages
};

}  // namespace kivo
