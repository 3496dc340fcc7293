#pragma once
// SipHash-1-3 with 64-bit output: the fingerprint of clipboard pictures and the
// names of stored guide pictures. The round counts and keys are part of those
// stored names, so they never change.

#include <cstddef>
#include <cstdint>
#include <span>

namespace kivo {

// Hashes a message fed in pieces; the result equals hashing the pieces joined.
class SipHash13 {
public:
    explicit SipHash13(std::uint64_t k0 = 0, std::uint64_t k1 = 0);

    void update(std::span<const std::byte> bytes);
    void update_u32_le(std::uint32_t value);
    void update_u64_le(std::uint64_t value);
    std::uint64_t finish() const;

private:
    void compress(std::uint64_t block);

    std::uint64_t v_[4];
    std::uint64_t tail_ = 0;  // up to seven bytes not yet folded in, little-endian
    std::size_t length_ = 0;  // every byte fed so far
};

// One-shot SipHash-1-3 with both keys zero.
std::uint64_t siphash13(std::span<const std::byte> bytes);

}  // namespace kivo
