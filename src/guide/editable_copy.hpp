#pragma once
// A saved guide's editable copy beside its page: the folder
// ".kivo/{page name}.guide" holding "guide.json" and one "{hash:016x}.png"
// per distinct picture. The page is for people; the copy is what is opened
// again.

#include <cstdint>
#include <filesystem>
#include <functional>
#include <span>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "core/atomic_file.hpp"
#include "core/error.hpp"
#include "guide/guide_doc.hpp"

namespace kivo::guide {

using ShotCache = std::unordered_map<std::string, ShotRef>;

// A name read from a guide that may be used as a file name in a folder: not
// empty, not starting with ".", no "/", "\" or NUL.
bool is_plain_file_name(std::string_view name);

// Each step's picture, then its edit's original, each hash once, in order of
// first appearance.
std::vector<ShotRef> distinct_shots(const std::vector<GuideStep>& steps);

std::filesystem::path editable_copy_dir(const std::filesystem::path& page);

// Told how far a save has come (`done` of `total` steps) as it goes; answers
// false to stop it there, and the save fails with "the save was stopped".
using SaveProgress = StepProgress;
// Asks `progress` (when there is one) whether the save goes on.
Result<void> keep_saving(const SaveProgress& progress, std::size_t done, std::size_t total);

// Writes the pictures the folder lacks, then "guide.json", then removes the
// pictures no step uses and stale partial files. A failed picture write
// stops before "guide.json", so the old one stays with the pictures it names.
// `progress` is asked before each picture, at no step done.
Result<void> write_editable_copy(const std::filesystem::path& page, const GuideDoc& doc,
                                 const SaveProgress& progress = {});

// The one way guide files are written: through the locked ".{name}.part"
// sibling, then renamed over `target`.
Result<void> write_file_atomically(const std::filesystem::path& target, std::span<const std::byte> bytes);
Result<void> write_file_atomically(const std::filesystem::path& target, std::string_view bytes);
Result<void> write_file_atomically(const std::filesystem::path& target, const WriteBody& body);

// "guide.json" larger than this is refused before reading: far more than a
// guide of 100,000 steps with long captions needs, while the record of any
// settings-sized file limit would refuse the guides Kivo itself writes.
inline constexpr std::uint64_t kGuideRecordLimit = 256ull << 20;

// The picture `name` of the copy folder `folder`, each name read once.
Result<ShotRef> load_folder_shot(ShotCache& cache, const std::filesystem::path& folder, const std::string& name);

// The saved guide of a page, read from its editable copy (the library's
// opening of a guide item); `progress` as for `GuideFile::into_doc`.
Result<GuideDoc> read_editable_copy(const std::filesystem::path& page, const StepProgress& progress = {});

// The file of the first step's picture in a page's editable copy: what the
// library previews. Fails when the copy cannot be read, has no steps, or
// names the picture with anything but a plain file name.
Result<std::filesystem::path> first_picture_file(const std::filesystem::path& page);

// The path's extension is "kivoguide" in any letter case.
bool is_guide_file(const std::filesystem::path& path);

}  // namespace kivo::guide
