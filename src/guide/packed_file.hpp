#pragma once
// The editable guide file (".kivoguide"): one guide with every picture it
// needs, to hand to another person. After the line "KIVO-GUIDE 1\n" come
// entries back to back, each a u32 name length, the name, a u64 data length
// and the data (little-endian); the first is "guide.json" (compact), then
// one "{hash:016x}.png" per distinct picture.

#include <cstdint>
#include <map>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "core/error.hpp"
#include "guide/editable_copy.hpp"
#include "guide/guide_doc.hpp"

namespace kivo::guide {

inline constexpr std::string_view kPackedFirstLine = "KIVO-GUIDE 1\n";
inline constexpr std::string_view kPackedGuideEntry = "guide.json";

// Entry name → its bytes, which point into the file's buffer.
using PackedEntries = std::map<std::string, std::span<const std::uint8_t>, std::less<>>;

void put_entry(std::vector<std::uint8_t>& out, std::string_view name, std::span<const std::uint8_t> data);
Result<std::vector<std::uint8_t>> pack_guide_file(const GuideDoc& doc);

// Every length is checked against the bytes that remain; a later entry of a
// name replaces an earlier one; up to three stray bytes at the end are
// ignored. An entry name that is not a plain file name marks the file as
// damaged.
Result<PackedEntries> unpack_guide_file(std::span<const std::uint8_t> bytes);

Result<ShotRef> load_packed_shot(ShotCache& cache, const PackedEntries& entries, const std::string& name);

// The guide a file holds, its pictures made once each: the reading that
// opening a guide file does before anything is written.
Result<GuideDoc> read_packed_guide(std::span<const std::uint8_t> bytes);

}  // namespace kivo::guide
