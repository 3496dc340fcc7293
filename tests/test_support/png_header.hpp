#pragma once
// A PNG whose header declares other dimensions than its pixels, with a valid
// checksum so that a decoder gets as far as its size check.

#include <cstdint>
#include <vector>

namespace kivo::test_support {

inline std::uint32_t crc32(const std::uint8_t* data, std::size_t size) {
    std::uint32_t crc = 0xFFFFFFFFu;
    for (std::size_t i = 0; i < size; ++i) {
        crc ^= data[i];
        for (int k = 0; k < 8; ++k) crc = (crc >> 1) ^ (0xEDB88320u & (0u - (crc & 1)));
    }
    return ~crc;
}

inline void put_be32(std::uint8_t* at, std::uint32_t v) {
    at[0] = static_cast<std::uint8_t>(v >> 24), at[1] = static_cast<std::uint8_t>(v >> 16);
    at[2] = static_cast<std::uint8_t>(v >> 8), at[3] = static_cast<std::uint8_t>(v);
}

inline std::vector<std::uint8_t> with_declared_size(std::vector<std::uint8_t> png, std::uint32_t w, std::uint32_t h) {
    // Signature (8), IHDR length (4), "IHDR" (4), width, height, ... then the CRC after 13 data bytes.
    put_be32(&png[16], w);
    put_be32(&png[20], h);
    put_be32(&png[29], crc32(&png[12], 17));
    return png;
}

}  // namespace kivo::test_support
