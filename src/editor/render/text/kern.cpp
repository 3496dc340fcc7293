/*
 * Reads pair kerning from raw font tables into groups of subtables, then answers glyph pairs from
 * those groups. from_kern() builds at most one group, while from_gpos() builds one for each
 * kerning lookup that has usable subtables. get() takes the first applicable subtable in each
 * group and adds the groups together, so the grouping decides what adds up and what overrides. A
 * missing pair and a pair with value 0 are different: only the first lets the search go on to the
 * next subtable.
 */
#include "editor/render/text/kern.hpp"

#include <algorithm>
#include <bit>
#include <string_view>

namespace kivo::editor::render {

namespace {

// Big-endian reads that give 0 past the end instead of reading outside.
struct Bytes {
    // A view that owns nothing. LegacyClasses therefore keeps its own copy of the subtable and
    // wraps it in Bytes at each lookup.
    std::span<const std::uint8_t> d;
    std::uint16_t u16(std::size_t at) const {
        // Written as at + 2 because size() - 2 would wrap around for a table shorter than two
        // bytes.
        return at + 2 <= d.size() ? std::uint16_t(d[at] << 8 | d[at + 1]) : 0;
    }
    std::int16_t i16(std::size_t at) const { return std::int16_t(u16(at)); }
    std::uint32_t u32(std::size_t at) const { return std::uint32_t(u16(at)) << 16 | u16(at + 2); }
};

// Glyph -> coverage index, for every glyph a coverage table names.
std::vector<std::pair<std::uint16_t, std::uint16_t>> coverage(const Bytes& b, std::size_t at) {
    std::vector<std::pair<std::uint16_t, std::uint16_t>> out;
    const std::uint16_t format = b.u16(at);
    const std::uint16_t n = b.u16(at + 2);
    if (format == 1) {
        // Format 1 lists glyphs one by one, and the position in the list is the coverage index.
        for (std::uint16_t i = 0; i < n; ++i) out.emplace_back(b.u16(at + 4 + 2 * i), i);
    } else if (format == 2) {
        for (std::uint16_t i = 0; i < n; ++i) {
            const std::size_t r = at + 4 + 6 * std::size_t(i);
            const std::uint16_t start = b.u16(r), end = b.u16(r + 2), index = b.u16(r + 4);
            // A range from 10 to 12 with index 5 gives 10 -> 5, 11 -> 6 and 12 -> 7. The counter
            // is 32 bits wide because a 16-bit one could never pass an end of 0xFFFF.
            for (std::uint32_t g = start; g <= end; ++g) out.emplace_back(std::uint16_t(g), std::uint16_t(index + g - start));
        }
    }
    return out;
}

// Class of every glyph a class definition names (others are class 0).
std::vector<std::uint16_t> class_def(const Bytes& b, std::size_t at, std::size_t glyph_count) {
    std::vector<std::uint16_t> out(glyph_count, 0);
    const std::uint16_t format = b.u16(at);
    if (format == 1) {
        // Format 1 holds one class per glyph from start onwards; entries past the font's glyph
        // count are dropped instead of written outside the vector.
        const std::uint16_t start = b.u16(at + 2), n = b.u16(at + 4);
        for (std::uint16_t i = 0; i < n; ++i)
            if (std::size_t(start) + i < glyph_count) out[start + i] = b.u16(at + 6 + 2 * i);
    } else if (format == 2) {
        const std::uint16_t n = b.u16(at + 2);
        for (std::uint16_t i = 0; i < n; ++i) {
            const std::size_t r = at + 4 + 6 * std::size_t(i);
            const std::uint16_t start = b.u16(r), end = b.u16(r + 2), cls = b.u16(r + 4);
            // The glyph_count bound keeps a range that runs past the last glyph inside the vector.
            for (std::uint32_t g = start; g <= end && g < glyph_count; ++g) out[g] = cls;
        }
    }
    return out;
}

// Each bit set in the low byte stands for one two-byte field, so format 0x5 takes 4 bytes.
std::size_t value_record_size(std::uint16_t format) { return 2 * std::size_t(std::popcount(unsigned(format & 0xFF))); }

// The XAdvance of a value record, 0 when the record has none.
std::int16_t x_advance(const Bytes& b, std::size_t at, std::uint16_t format) {
    if (!(format & 0x4)) return 0;
    // Fields are stored in bit order, so XAdvance comes after whichever of the two placements are
    // present: at offset 2 for format 0x5 and 0 for format 0x4.
    return b.i16(at + 2 * std::size_t(std::popcount(unsigned(format & 0x3))));
}

}  // namespace

// The result is never null; a table that cannot be used gives an empty KernTable.
std::unique_ptr<KernTable> KernTable::from_kern(std::span<const std::uint8_t> table) {
    auto out = std::make_unique<KernTable>();
    const Bytes b{table};
    if (table.size() < 4 || b.u16(0) != 0) return out;  // only the common (version 0) layout
    const std::uint16_t n = b.u16(2);
    std::vector<Subtable> group;
    std::size_t at = 4;
    for (std::uint16_t i = 0; i < n && at + 6 <= table.size(); ++i) {
        const std::uint16_t length = b.u16(at + 2), cov = b.u16(at + 4);
        const bool horizontal = cov & 0x1, minimum = cov & 0x2, cross = cov & 0x4;
        const std::uint8_t format = std::uint8_t(cov >> 8);
        // The length has to fit in the table because formats 2 and 3 are copied out by iterator
        // below, without the bounds check that Bytes makes.
        const bool usable = horizontal && !minimum && !cross && at + length <= table.size() && length >= 6;
        if (usable && (format == 2 || format == 3)) {
            LegacyClasses c;
            c.format = format;
            // The copy lets lookups outlive the caller's table. Offsets inside stay valid because
            // it starts at the subtable header.
            c.bytes.assign(table.begin() + std::ptrdiff_t(at), table.begin() + std::ptrdiff_t(at + length));
            group.emplace_back(std::move(c));
        }
        if (format == 0 && horizontal && !minimum && !cross) {
            Pairs p;
            const std::uint16_t pairs = b.u16(at + 6);
            // The pair count, not the subtable length, bounds this loop. Pairs wholly past the end
            // of the table read as pair (0, 0) with value 0.
            for (std::uint16_t k = 0; k < pairs; ++k) {
                const std::size_t r = at + 14 + 6 * std::size_t(k);
                // emplace() keeps the value already present, so the first of two entries for the
                // same pair counts.
                p.values.emplace(std::uint32_t(b.u16(r)) << 16 | b.u16(r + 2), b.i16(r + 4));
            }
            group.emplace_back(std::move(p));
        }
        // A zero length would not advance, and the same header would be read again until n ran
        // out.
        if (length == 0) break;
        at += length;
    }
    // All subtables share one group, so they override each other and never add up. Leaving out an
    // empty group keeps empty() truthful.
    if (!group.empty()) out->groups_.push_back(std::move(group));
    return out;
}

std::unique_ptr<KernTable> KernTable::from_gpos(std::span<const std::uint8_t> table, std::size_t glyph_count) {
    auto out = std::make_unique<KernTable>();
    const Bytes b{table};
    if (table.size() < 10) return out;
    // Both offsets count from the start of the table; those in the feature and lookup lists count
    // from their own list.
    const std::size_t features = b.u16(6), lookups = b.u16(8);

    std::vector<std::uint16_t> indices;
    for (std::uint16_t i = 0, n = b.u16(features); i < n; ++i) {
        const std::size_t rec = features + 2 + 6 * std::size_t(i);
        // The tag is read straight from the table, so the whole six-byte record must lie inside it
        // first.
        if (rec + 6 > table.size() || std::string_view(reinterpret_cast<const char*>(&table[rec]), 4) != "kern")
            continue;
        const std::size_t f = features + b.u16(rec + 4);
        for (std::uint16_t k = 0, m = b.u16(f + 2); k < m; ++k) indices.push_back(b.u16(f + 4 + 2 * k));
    }
    // Several feature records can name the same lookup, and get() adds groups together, so a
    // repeated index would count its kerning twice: {3, 1, 3} becomes {1, 3}. unique() only
    // removes neighbours, hence the sort.
    std::sort(indices.begin(), indices.end());
    indices.erase(std::unique(indices.begin(), indices.end()), indices.end());

    for (std::uint16_t li : indices) {
        if (li >= b.u16(lookups)) continue;
        const std::size_t lookup = lookups + b.u16(lookups + 2 + 2 * std::size_t(li));
        std::uint16_t type = b.u16(lookup);
        std::vector<Subtable> group;
        for (std::uint16_t s = 0, n = b.u16(lookup + 4); s < n; ++s) {
            std::size_t sub = lookup + b.u16(lookup + 6 + 2 * std::size_t(s));
            std::uint16_t sub_type = type;
            if (type == 9) {  // extension: the real subtable lies further away
                // The real type is read before sub moves, and the 32-bit offset counts from the
                // extension subtable itself.
                sub_type = b.u16(sub + 2);
                sub += b.u32(sub + 4);
            }
            if (sub_type != 2) continue;
            const std::uint16_t format = b.u16(sub), vf1 = b.u16(sub + 4), vf2 = b.u16(sub + 6);
            const auto covered = coverage(b, sub + b.u16(sub + 2));
            // Entries hold the value records of both glyphs. Only the first glyph's advance is
            // used, but the stride needs the size of both.
            const std::size_t rec = value_record_size(vf1) + value_record_size(vf2);
            if (format == 1) {
                Pairs p;
                for (auto [glyph, index] : covered) {
                    // In format 1 the coverage index picks the list of right-hand glyphs that
                    // belongs to this left glyph.
                    const std::size_t set = sub + b.u16(sub + 10 + 2 * std::size_t(index));
                    for (std::uint16_t k = 0, m = b.u16(set); k < m; ++k) {
                        // Each entry is the right glyph's id followed by both records. With vf1 =
                        // 0x4 and vf2 = 0, rec is 2 and entries lie 4 bytes apart.
                        const std::size_t r = set + 2 + k * (2 + rec);
                        p.values.emplace(std::uint32_t(glyph) << 16 | b.u16(r), x_advance(b, r + 2, vf1));
                    }
                }
                group.emplace_back(std::move(p));
            } else if (format == 2) {
                Classes c;
                // Class 0 is a real class for covered glyphs, so glyphs outside the coverage need
                // a separate mark. Without it they would be kerned as class 0 and hide later
                // subtables.
                c.class1.assign(glyph_count, 0xFFFF);
                const auto cls1 = class_def(b, sub + b.u16(sub + 8), glyph_count);
                for (auto [glyph, index] : covered)
                    if (glyph < glyph_count) c.class1[glyph] = cls1[glyph];
                c.class2 = class_def(b, sub + b.u16(sub + 10), glyph_count);
                const std::uint16_t n1 = b.u16(sub + 12);
                c.class2_count = b.u16(sub + 14);
                c.values.resize(std::size_t(n1) * c.class2_count);
                for (std::uint16_t i = 0; i < n1; ++i)
                    for (std::uint16_t k = 0; k < c.class2_count; ++k) {
                        // The matrix is stored row by row from byte 16. With three right classes
                        // and 2-byte records, row 2 column 1 is record 7, at sub + 16 + 14.
                        const std::size_t r = sub + 16 + (std::size_t(i) * c.class2_count + k) * rec;
                        c.values[std::size_t(i) * c.class2_count + k] = x_advance(b, r, vf1);
                    }
                // Classes beyond the matrix do not apply.
                for (auto& v : c.class1)
                    if (v != 0xFFFF && v >= n1) v = 0xFFFF;
                // The mark means something else here than in class1: get() ends the group on it
                // without adding anything, while an uncovered left glyph moves on to the next
                // subtable.
                for (auto& v : c.class2)
                    if (v >= c.class2_count) v = 0xFFFF;
                group.emplace_back(std::move(c));
            }
        }
        if (!group.empty()) out->groups_.push_back(std::move(group));
    }
    return out;
}

// An empty result means the subtable has nothing for the pair, which lets get() try the next one;
// a stored 0 ends the search in that group.
std::optional<std::int16_t> KernTable::LegacyClasses::get(std::uint16_t left, std::uint16_t right) const {
    const Bytes b{bytes};
    if (format == 2) {
        // Class values are byte offsets: the left one of a row from the
        // subtable's start, the right one of a column within the row.
        const auto cls = [&](std::size_t table, std::uint16_t glyph) -> std::optional<std::uint16_t> {
            const std::uint16_t first = b.u16(table), n = b.u16(table + 2);
            if (glyph < first || glyph >= first + n) return std::nullopt;
            return b.u16(table + 4 + 2 * std::size_t(glyph - first));
        };
        const auto l = cls(b.u16(8), left), r = cls(b.u16(10), right);
        if (!l || !r) return std::nullopt;
        const std::size_t at = std::size_t(*l) + *r;
        // A sum below the value array's own offset does not point at a value. With the array at
        // 40, row 46 and column 4 read byte 50, but row 0 and column 4 give 4 and no value.
        if (at < b.u16(12) || at + 2 > bytes.size()) return std::nullopt;
        return b.i16(at);
    }
    // Format 3: counts, then values, left classes, right classes and the index matrix.
    const std::uint16_t glyphs = b.u16(6);
    const std::uint8_t values = bytes.size() > 8 ? bytes[8] : 0;
    const std::uint8_t lefts = bytes.size() > 9 ? bytes[9] : 0, rights = bytes.size() > 10 ? bytes[10] : 0;
    if (left >= glyphs || right >= glyphs) return std::nullopt;
    // The parts follow each other without gaps. For 5 values and 100 glyphs the left classes start
    // at 12 + 10 = 22, the right ones at 122 and the index matrix at 222.
    const std::size_t value_at = 12, left_at = value_at + 2 * std::size_t(values), right_at = left_at + glyphs;
    const std::size_t index_at = right_at + glyphs;
    // This one test covers the three direct byte reads below, since both class arrays end before
    // the matrix and the class checks keep the index inside it.
    if (index_at + std::size_t(lefts) * rights > bytes.size()) return std::nullopt;
    const std::uint8_t lc = bytes[left_at + left], rc = bytes[right_at + right];
    if (lc >= lefts || rc >= rights) return std::nullopt;
    const std::uint8_t k = bytes[index_at + std::size_t(lc) * rights + rc];
    if (k >= values) return std::nullopt;
    return b.i16(value_at + 2 * std::size_t(k));
}

// Within a group, continue tries the next subtable and break settles the group. The sum is kept in
// an int and clamped once at the end, so partial sums may go beyond 16 bits.
std::int16_t KernTable::get(std::uint16_t left, std::uint16_t right) const {
    int total = 0;
    for (const auto& group : groups_) {
        for (const Subtable& s : group) {
            if (const auto* p = std::get_if<Pairs>(&s)) {
                const auto it = p->values.find(std::uint32_t(left) << 16 | right);
                if (it == p->values.end()) continue;
                total += it->second;
                break;
            }
            if (const auto* legacy = std::get_if<LegacyClasses>(&s)) {
                const auto v = legacy->get(left, right);
                if (!v) continue;
                total += *v;
                break;
            }
            const auto& c = std::get<Classes>(s);
            if (left >= c.class1.size() || c.class1[left] == 0xFFFF) continue;
            // A right glyph beyond the class list counts as class 0, the same as one the class
            // definition does not name.
            const std::uint16_t k2 = right < c.class2.size() ? c.class2[right] : 0;
            if (k2 == 0xFFFF) break;
            total += c.values[std::size_t(c.class1[left]) * c.class2_count + k2];
            break;
        }
    }
    return std::int16_t(std::clamp(total, -32768, 32767));
}

}  // namespace kivo::editor::render
