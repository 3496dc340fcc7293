#pragma once
// Little-endian integers appended to a file being built in memory, the order
// the Windows picture formats (BMP, ICO) store them in.

#include <cstdint>
#include <vector>

namespace kivo {

inline void put16(std::vector<std::uint8_t>& out, std::uint32_t v) {
    out.push_back(std::uint8_t(v));
    out.push_back(std::uint8_t(v >> 8));
}

inline void put32(std::vector<std::uint8_t>& out, std::uint32_t v) {
    put16(out, v & 0xFFFF);
    put16(out, v >> 16);
}

}  // namespace kivo
