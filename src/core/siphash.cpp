/*
 * Computes a 64-bit keyed SipHash with one round per eight-byte block and three to finish. Input
 * bytes gather in a tail word, which is mixed into the state when full. Tail and length persist
 * between updates, so splitting the input differently gives the same hash.
 */
#include "core/siphash.hpp"

#include <bit>

namespace kivo {

namespace {

void sip_round(std::uint64_t (&v)[4]) {
    v[0] += v[1];
    v[1] = std::rotl(v[1], 13);
    v[1] ^= v[0];
    v[0] = std::rotl(v[0], 32);
    v[2] += v[3];
    v[3] = std::rotl(v[3], 16);
    v[3] ^= v[2];
    v[0] += v[3];
    v[3] = std::rotl(v[3], 21);
    v[3] ^= v[0];
    v[2] += v[1];
    v[1] = std::rotl(v[1], 17);
    v[1] ^= v[2];
    v[2] = std::rotl(v[2], 32);
}

}  // namespace

SipHash13::SipHash13(std::uint64_t k0, std::uint64_t k1)
    : v_{k0 ^ 0x736f6d6570736575ULL, k1 ^ 0x646f72616e646f6dULL, k0 ^ 0x6c7967656e657261ULL,
         k1 ^ 0x7465646279746573ULL} {}

void SipHash13::compress(std::uint64_t block) {
    v_[3] ^= block;
    sip_round(v_);
    v_[0] ^= block;
}

void SipHash13::update(std::span<const std::byte> bytes) {
    for (std::byte b : bytes) {
        // The first byte lands lowest: at length 10 the next one shifts by 16 bits.
        tail_ |= std::uint64_t(b) << (8 * (length_ % 8));
        ++length_;
        if (length_ % 8 == 0) {
            compress(tail_);
            tail_ = 0;
        }
    }
}

void SipHash13::update_u32_le(std::uint32_t value) {
    std::byte bytes[4];
    for (int i = 0; i < 4; ++i) bytes[i] = std::byte(value >> (8 * i));
    update(bytes);
}

void SipHash13::update_u64_le(std::uint64_t value) {
    std::byte bytes[8];
    for (int i = 0; i < 8; ++i) bytes[i] = std::byte(value >> (8 * i));
    update(bytes);
}

std::uint64_t SipHash13::finish() const {
    // Finishing a copy leaves this state open to further updates.
    SipHash13 h = *this;
    // The length's low byte tops the last block, above at most seven leftover bytes.
    h.compress(h.tail_ | (std::uint64_t(h.length_ & 0xff) << 56));
    h.v_[2] ^= 0xff;
    for (int i = 0; i < 3; ++i) sip_round(h.v_);
    return h.v_[0] ^ h.v_[1] ^ h.v_[2] ^ h.v_[3];
}

std::uint64_t siphash13(std::span<const std::byte> bytes) {
    SipHash13 h;
    h.update(bytes);
    return h.finish();
}

}  // namespace kivo
