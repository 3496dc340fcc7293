#pragma once
// The editable guide file (".kivoguide"): one guide with every picture it
// needs, to hand to another person. After the line "KIVO-GUIDE 1\n" come
// entries back to back, each a u32 name length, the name, a u64 data length
// and the data (little-endian); the first is "guide.json" (compact), then
// one "{hash:016x}.png" per distinct picture.

#include <cstdint>
#include <filesystem>
#include <functional>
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

// Where an entry's data lies in the file.
struct PackedEntry {
    std::uint64_t offset = 0;
    std::uint64_t size = 0;
};
using PackedIndex = std::map<std::string, PackedEntry, std::less<>>;

// Fills `out` with the file's bytes from `offset`; the caller has checked
// that they lie inside the file.
using ReadAt = std::function<Result<void>(std::uint64_t offset, std::span<std::uint8_t> out)>;

// No step picture is larger than a screen Kivo can capture and show: both
// sides within the shell's texture limit and at most 64 megapixels.
inline constexpr std::uint64_t kMostStepPixels = 64'000'000;
struct PictureLimit {
    std::uint32_t max_side = 16384;
};

// Guide files larger than this are refused before reading.
inline constexpr std::uint64_t kMaxGuideFileBytes = 1ull << 30;

void put_entry(std::vector<std::uint8_t>& out, std::string_view name, std::span<const std::uint8_t> data);
Result<std::vector<std::uint8_t>> pack_guide_file(const GuideDoc& doc);

// The file's bytes, in order, handed to `sink` a piece at a time: the
// pictures go out from where the guide keeps them, never gathered, so the
// file is never held whole. `progress` is asked before each picture (done =
// pictures written, total = distinct pictures).
Result<void> pack_guide_entries(const GuideDoc& doc, const WriteSink& sink, const SaveProgress& progress = {});

// Exports the guide to `target`, written as it is packed into the target's
// ".{name}.part" file and renamed over it once whole: a stopped or failed
// export leaves nothing under the name (an older file there stays as it was).
Result<void> write_guide_file(const std::filesystem::path& target, const GuideDoc& doc,
                              const SaveProgress& progress = {});

// Every length is checked against the bytes that remain; a later entry of a
// name replaces an earlier one; up to three stray bytes at the end are
// ignored. Names are kept as they are: only the names "guide.json" gives are
// ever looked up, and those are checked where the guide is read.
Result<PackedIndex> index_guide_file(std::uint64_t size, const ReadAt& read_at);
Result<PackedEntries> unpack_guide_file(std::span<const std::uint8_t> bytes);

Result<ShotRef> load_packed_shot(ShotCache& cache, const PackedEntries& entries, const std::string& name);

// Refuses a picture over the limit as a damaged one, from its header alone.
Result<void> check_step_picture(const Shot& shot, const PictureLimit& limit);

// The guide a file holds, its pictures made once each: the reading that
// opening a guide file does before anything is written.
Result<GuideDoc> read_packed_guide(std::span<const std::uint8_t> bytes, const PictureLimit& limit = {});

// The same from the file itself: only "guide.json" and the pictures it names
// are read, each straight into its picture, so the file is never held whole.
Result<GuideDoc> read_guide_file(const std::filesystem::path& file, const PictureLimit& limit);

}  // namespace kivo::guide
