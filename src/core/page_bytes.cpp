#include "core/page_bytes.hpp"

#include <sys/mman.h>

#include <cerrno>
#include <cstdint>
#include <utility>

namespace kivo {

namespace {

constexpr std::size_t kHugePage = std::size_t(2) << 20;

}  // namespace

Result<PageBytes> PageBytes::map(std::size_t size) {
    PageBytes bytes;
    if (size == 0) return bytes;
    // Whole huge pages where the system gives them on request: a fresh page
    // costs a fault each, and 4 KiB ones made a 4K picture's encode twice as
    // slow as one in kept memory; 2 MiB ones cost little more than the zeroing.
    const std::size_t length = (size + kHugePage - 1) / kHugePage * kHugePage;
    void* at = ::mmap(nullptr, length + kHugePage, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    if (at == MAP_FAILED) return fail(errno_error("mmap", errno));
    const auto start = reinterpret_cast<std::uintptr_t>(at);
    const std::uintptr_t aligned = (start + kHugePage - 1) / kHugePage * kHugePage;
    if (aligned > start) ::munmap(at, aligned - start);
    if (const std::uintptr_t end = start + length + kHugePage; end > aligned + length)
        ::munmap(reinterpret_cast<void*>(aligned + length), end - aligned - length);
    ::madvise(reinterpret_cast<void*>(aligned), length, MADV_HUGEPAGE);
    bytes.data_ = reinterpret_cast<std::uint8_t*>(aligned);
    bytes.size_ = size;
    bytes.length_ = length;
    return bytes;
}

PageBytes::~PageBytes() { release(); }

PageBytes::PageBytes(PageBytes&& other) noexcept
    : data_(std::exchange(other.data_, nullptr)),
      size_(std::exchange(other.size_, 0)),
      length_(std::exchange(other.length_, 0)) {}

PageBytes& PageBytes::operator=(PageBytes&& other) noexcept {
    if (this != &other) {
        release();
        data_ = std::exchange(other.data_, nullptr);
        size_ = std::exchange(other.size_, 0);
        length_ = std::exchange(other.length_, 0);
    }
    return *this;
}

void PageBytes::release() {
    if (data_) ::munmap(data_, length_);
    data_ = nullptr;
    size_ = length_ = 0;
}

}  // namespace kivo
