#pragma once
// Big-endian fields and nested boxes of an MP4 file built in memory.

#include <cstddef>
#include <cstdint>
#include <span>
#include <string_view>
#include <vector>

namespace kivo::recorder {

class BoxWriter {
public:
    void u8(std::uint32_t v) { bytes_.push_back(std::uint8_t(v)); }
    void u16(std::uint32_t v) {
        u8(v >> 8);
        u8(v);
    }
    void u32(std::uint32_t v) {
        u16(v >> 16);
        u16(v & 0xFFFF);
    }
    void u64(std::uint64_t v) {
        u32(std::uint32_t(v >> 32));
        u32(std::uint32_t(v));
    }
    void fourcc(std::string_view code) { bytes_.insert(bytes_.end(), code.begin(), code.begin() + 4); }
    void bytes(std::span<const std::uint8_t> b) { bytes_.insert(bytes_.end(), b.begin(), b.end()); }
    void zeros(std::size_t n) { bytes_.insert(bytes_.end(), n, 0); }

    // Opens a box; its size is filled in by `end`.
    void begin(std::string_view type) {
        open_.push_back(bytes_.size());
        u32(0);
        fourcc(type);
    }
    // A full box: version and 24 bits of flags after the type.
    void begin_full(std::string_view type, std::uint8_t version, std::uint32_t flags) {
        begin(type);
        u32(std::uint32_t(version) << 24 | (flags & 0xFFFFFF));
    }
    void end() {
        const std::size_t start = open_.back();
        open_.pop_back();
        const auto size = std::uint32_t(bytes_.size() - start);
        for (int i = 0; i < 4; ++i) bytes_[start + i] = std::uint8_t(size >> (24 - 8 * i));
    }

    const std::vector<std::uint8_t>& data() const { return bytes_; }

private:
    std::vector<std::uint8_t> bytes_;
    std::vector<std::size_t> open_;
};

}  // namespace kivo::recorder
