/*
 * Checks siphash13() against known values, then uses it as the reference for SipHash13 fed piece
 * by piece. The integer updates are compared with the same bytes fed as text.
 */
#include "core/siphash.hpp"

#include <gtest/gtest.h>

#include <string_view>
#include <vector>

namespace kivo {
namespace {

std::span<const std::byte> bytes_of(std::string_view s) { return std::as_bytes(std::span(s.data(), s.size())); }

// Reference values from CPython 3.11's string hash, which is SipHash-1-3 with
// zero keys when PYTHONHASHSEED=0.
TEST(SipHash13Test, MatchesReferenceValues) {
    struct Case {
        std::string_view message;
        std::uint64_t hash;
    };
    const Case cases[] = {
        {"a", 4644417185603328019ULL},
        {"abcdefg", 7904145750247929094ULL},
        {"abcdefgh", 4574395652268504554ULL},
        {"The quick brown fox jumps over the lazy dog", 10229494255719302430ULL},
    };
    for (const Case& c : cases) EXPECT_EQ(siphash13(bytes_of(c.message)), c.hash) << c.message;

    std::vector<std::byte> counting(64);
    // Bytes 0 to 63 fill eight whole 8-byte words, with none left over.
    for (int i = 0; i < 64; ++i) counting[i] = std::byte(i);
    EXPECT_EQ(siphash13(counting), 8493894268803903686ULL);
}

TEST(SipHash13Test, PiecesHashLikeTheWholeMessage) {
    const std::string_view text = "The quick brown fox jumps over the lazy dog";
    // The cuts at 0 and at the end feed an empty piece; those between split words at every offset.
    for (std::size_t cut = 0; cut <= text.size(); ++cut) {
        SipHash13 h;
        h.update(bytes_of(text.substr(0, cut)));
        h.update(bytes_of(text.substr(cut)));
        EXPECT_EQ(h.finish(), siphash13(bytes_of(text))) << cut;
    }
}

TEST(SipHash13Test, IntegersAreFedLittleEndian) {
    SipHash13 h;
    h.update_u32_le(0x64636261);  // "abcd"
    // Follows four bytes, so this value straddles two 8-byte words. The lowest byte, 0x65 or "e",
    // goes first.
    h.update_u64_le(0x68676665);  // "efgh" and four zero bytes
    SipHash13 text;
    text.update(bytes_of("abcdefgh"));
    text.update(bytes_of(std::string_view("\0\0\0\0", 4)));
    EXPECT_EQ(h.finish(), text.finish());
}

}  // namespace
}  // namespace kivo
