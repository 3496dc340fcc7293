#include "core/page_bytes.hpp"

#include <sys/mman.h>

#include <cerrno>
#include <utility>

namespace kivo {

Result<PageBytes> PageBytes::map(std::size_t size) {
    PageBytes bytes;
    if (size == 0) return bytes;
    void* at = ::mmap(nullptr, size, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    if (at == MAP_FAILED) return fail(errno_error("mmap", errno));
    bytes.data_ = static_cast<std::uint8_t*>(at);
    bytes.size_ = size;
    return bytes;
}

PageBytes::~PageBytes() { release(); }

PageBytes::PageBytes(PageBytes&& other) noexcept
    : data_(std::exchange(other.data_, nullptr)), size_(std::exchange(other.size_, 0)) {}

PageBytes& PageBytes::operator=(PageBytes&& other) noexcept {
    if (this != &other) {
        release();
        data_ = std::exchange(other.data_, nullptr);
        size_ = std::exchange(other.size_, 0);
    }
    return *this;
}

void PageBytes::release() {
    if (data_) ::munmap(data_, size_);
    data_ = nullptr;
    size_ = 0;
}

}  // namespace kivo
