#pragma once
// Pair kerning read once from a font's tables. The legacy 'kern' table is the
// source; a font without one (the packaged Ubuntu Bold carries its pairs only
// as GPOS pair adjustments of the 'kern' feature) can be read from GPOS.

#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <unordered_map>
#include <variant>
#include <vector>

namespace kivo::editor::render {

class KernTable {
public:
    // Horizontal, non-variation subtables of formats 0, 2 and 3 (format 1 gives
    // nothing); the first subtable holding a value for a pair gives it.
    static std::unique_ptr<KernTable> from_kern(std::span<const std::uint8_t> table);
    // The x-advance adjustment of the first glyph from the 'kern' feature's
    // pair lookups; lookups add up, and within a lookup the first subtable
    // that applies gives the value.
    static std::unique_ptr<KernTable> from_gpos(std::span<const std::uint8_t> table, std::size_t glyph_count);

    std::int16_t get(std::uint16_t left, std::uint16_t right) const;
    bool empty() const { return groups_.empty(); }

private:
    struct Pairs {
        std::unordered_map<std::uint32_t, std::int16_t> values;  // left << 16 | right
    };
    struct Classes {
        std::vector<std::uint16_t> class1;  // per glyph; 0xFFFF when not covered
        std::vector<std::uint16_t> class2;  // per glyph; 0 by default
        std::uint16_t class2_count = 0;
        std::vector<std::int16_t> values;  // class1 * class2_count + class2
    };
    // Legacy class tables read in place: format 2 (class offsets into a value
    // array) and format 3 (class indices into a value list).
    struct LegacyClasses {
        std::vector<std::uint8_t> bytes;  // the subtable, header included
        std::uint8_t format = 2;
        std::optional<std::int16_t> get(std::uint16_t left, std::uint16_t right) const;
    };
    using Subtable = std::variant<Pairs, Classes, LegacyClasses>;
    std::vector<std::vector<Subtable>> groups_;
};

}  // namespace kivo::editor::render
