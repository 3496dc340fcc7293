/*
 * Checks how H.264 data is cut into NAL units in its two framings, start codes and length
 * prefixes, and how a unit's first bytes tell its type and whether it begins a picture. Both
 * splitters run over tables of small streams, and their units are copied to plain byte vectors and
 * compared whole, so order, count and content all matter. Malformed input is part of the tables:
 * it must give fewer or shorter units, not an error.
 */
#include "h264/nal.hpp"

#include <gtest/gtest.h>

namespace kivo::h264 {
namespace {

using Bytes = std::vector<std::uint8_t>;

std::vector<Bytes> as_bytes(const std::vector<NalUnit>& units) {
    std::vector<Bytes> out;
    for (const NalUnit& u : units) out.emplace_back(u.begin(), u.end());
    return out;
}

// A four-byte start code is a three-byte one with a zero before it, so trimming trailing zeros
// also takes that extra zero off the unit in front.
TEST(SplitAnnexB, CutsAtStartCodesAndTrimsTrailingZeros) {
    struct Case {
        const char* name;
        Bytes stream;
        std::vector<Bytes> units;
    };
    const Case cases[] = {
        {"four- and three-byte start codes",
         {0, 0, 0, 1, 0x67, 1, 2, 0, 0, 1, 0x68, 3, 0, 0, 0, 1, 0x65, 4, 5},
         {{0x67, 1, 2}, {0x68, 3}, {0x65, 4, 5}}},
        {"bytes before the first start code are ignored", {9, 9, 0, 0, 1, 0x41, 7}, {{0x41, 7}}},
        {"trailing zeros go, empty units are skipped", {0, 0, 1, 0x06, 5, 0, 0, 0, 0, 0, 1, 0, 0, 0, 1}, {{0x06, 5}}},
        {"no start code at all", {1, 2, 3, 0, 0}, {}},
        {"a start code at the very end", {0, 0, 1, 0x41, 0, 0, 1}, {{0x41}}},
        {"zeros inside a unit stay", {0, 0, 1, 0x41, 0, 0, 2, 0, 5}, {{0x41, 0, 0, 2, 0, 5}}},
    };
    for (const Case& c : cases) EXPECT_EQ(as_bytes(split_annex_b(c.stream)), c.units) << c.name;
}

// With two-byte lengths, 0 1 takes one byte (0x67) and 0 2 the next two. A length of 9 with three
// bytes left gives those three.
TEST(SplitLengthPrefixed, ReadsBigEndianLengths) {
    struct Case {
        const char* name;
        Bytes data;
        std::size_t prefix;
        std::vector<Bytes> units;
    };
    const Case cases[] = {
        {"four-byte lengths", {0, 0, 0, 2, 0x65, 1, 0, 0, 0, 1, 0x41}, 4, {{0x65, 1}, {0x41}}},
        {"two-byte lengths", {0, 1, 0x67, 0, 2, 0x68, 9}, 2, {{0x67}, {0x68, 9}}},
        {"a length past the end yields the rest", {0, 0, 0, 9, 0x65, 1, 2}, 4, {{0x65, 1, 2}}},
        {"a zero length is skipped", {0, 0, 0, 0, 0, 0, 0, 1, 0x41}, 4, {{0x41}}},
        {"a prefix size of 0 yields nothing", {0, 0, 0, 1, 0x41}, 0, {}},
        {"a partial prefix at the end is left", {0, 1, 0x41, 0}, 2, {{0x41}}},
    };
    for (const Case& c : cases) EXPECT_EQ(as_bytes(split_length_prefixed(c.data, c.prefix)), c.units) << c.name;
}

// The type is the low five bits: 0x65 gives 5, 0x67 gives 7. A slice starts a picture when its
// first macroblock number is 0, coded as a single 1 bit, so 0x88 does and 0x40 does not. The SPS
// has that bit set too but is no slice, and the one-byte unit has no second byte to read.
TEST(NalUnit, TypeAndPictureStart) {
    const Bytes idr_first{0x65, 0x88}, idr_second{0x65, 0x40}, sps{0x67, 0x80}, one_byte{0x41};
    EXPECT_EQ(nal_type(idr_first), kIdrSlice);
    EXPECT_EQ(nal_type(sps), kSps);
    EXPECT_TRUE(starts_picture(idr_first));
    EXPECT_FALSE(starts_picture(idr_second));
    EXPECT_FALSE(starts_picture(sps));
    EXPECT_FALSE(starts_picture(one_byte));
}

}  // namespace
}  // namespace kivo::h264
