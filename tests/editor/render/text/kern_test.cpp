#include "editor/render/text/kern.hpp"

#include <gtest/gtest.h>

namespace kivo::editor::render {
namespace {

// Builds big-endian tables by hand.
struct Writer {
    std::vector<std::uint8_t> b;
    Writer& u16(int v) {
        b.push_back(std::uint8_t(v >> 8));
        b.push_back(std::uint8_t(v));
        return *this;
    }
    Writer& u8(int v) {
        b.push_back(std::uint8_t(v));
        return *this;
    }
    Writer& bytes(const std::vector<std::uint8_t>& v) {
        b.insert(b.end(), v.begin(), v.end());
        return *this;
    }
};

std::vector<std::uint8_t> subtable(int format, int coverage_bits, const std::vector<std::uint8_t>& body) {
    return Writer{}.u16(0).u16(int(6 + body.size())).u16(format << 8 | coverage_bits).bytes(body).b;
}

std::vector<std::uint8_t> format0(std::initializer_list<std::array<int, 3>> pairs) {
    Writer w;
    w.u16(int(pairs.size())).u16(0).u16(0).u16(0);
    for (auto [l, r, v] : pairs) w.u16(l).u16(r).u16(v & 0xFFFF);
    return w.b;
}

std::vector<std::uint8_t> kern_table(std::initializer_list<std::vector<std::uint8_t>> subtables) {
    Writer w;
    w.u16(0).u16(int(subtables.size()));
    for (const auto& s : subtables) w.bytes(s);
    return w.b;
}

TEST(LegacyKern, FormatZeroFirstSubtableWins) {
    const auto table = kern_table({
        subtable(0, 0x1, format0({{1, 2, -50}, {3, 4, 20}})),
        subtable(0, 0x1, format0({{1, 2, -99}, {5, 6, 7}})),
        subtable(0, 0x0, format0({{8, 9, 11}})),  // vertical: ignored
        subtable(0, 0x3, format0({{8, 9, 12}})),  // minimum values: ignored
    });
    const auto k = KernTable::from_kern(table);
    EXPECT_EQ(k->get(1, 2), -50);
    EXPECT_EQ(k->get(3, 4), 20);
    EXPECT_EQ(k->get(5, 6), 7);
    EXPECT_EQ(k->get(2, 1), 0);
    EXPECT_EQ(k->get(8, 9), 0);
}

TEST(LegacyKern, FormatTwoClassOffsets) {
    // Glyphs 10..11 on the left (rows at byte offsets), 20..21 on the right (columns).
    // Layout after the 6-byte header: rowWidth, left table, right table, array.
    const int left_at = 14, right_at = left_at + 8, array_at = right_at + 8;
    Writer body;
    body.u16(4).u16(left_at).u16(right_at).u16(array_at);
    body.u16(10).u16(2).u16(array_at).u16(array_at + 4);  // left classes: row offsets
    body.u16(20).u16(2).u16(0).u16(2);                    // right classes: column offsets
    body.u16(-30 & 0xFFFF).u16(5).u16(40).u16(-1 & 0xFFFF);
    const auto k = KernTable::from_kern(kern_table({subtable(2, 0x1, body.b)}));
    EXPECT_EQ(k->get(10, 20), -30);
    EXPECT_EQ(k->get(10, 21), 5);
    EXPECT_EQ(k->get(11, 20), 40);
    EXPECT_EQ(k->get(11, 21), -1);
    EXPECT_EQ(k->get(12, 20), 0);  // not in the class table
}

TEST(LegacyKern, FormatThreeClassIndices) {
    // Three glyphs, two left and two right classes, three values.
    Writer body;
    body.u16(3).u8(3).u8(2).u8(2).u8(0);
    body.u16(0).u16(-25 & 0xFFFF).u16(60);
    body.u8(0).u8(1).u8(1);  // left class of glyphs 0..2
    body.u8(1).u8(0).u8(1);  // right class of glyphs 0..2
    body.u8(0).u8(1).u8(2).u8(0);  // index[left * 2 + right]
    const auto k = KernTable::from_kern(kern_table({subtable(3, 0x1, body.b)}));
    EXPECT_EQ(k->get(0, 0), -25);  // left 0, right 1 -> index 1
    EXPECT_EQ(k->get(1, 1), 60);   // left 1, right 0 -> index 2
    EXPECT_EQ(k->get(1, 2), 0);    // left 1, right 1 -> index 0 -> value 0
    EXPECT_EQ(k->get(3, 0), 0);    // beyond the glyph count
}

TEST(LegacyKern, DamagedTablesReadNothingAndDoNotCrash) {
    EXPECT_TRUE(KernTable::from_kern({})->empty());
    auto table = kern_table({subtable(0, 0x1, format0({{1, 2, -50}}))});
    table.resize(table.size() - 3);
    const auto k = KernTable::from_kern(table);
    EXPECT_EQ(k->get(9, 9), 0);
    const std::vector<std::uint8_t> junk(40, 0xFF);
    EXPECT_EQ(KernTable::from_gpos(junk, 100)->get(1, 2), 0);
}

}  // namespace
}  // namespace kivo::editor::render
