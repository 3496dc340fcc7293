/*
 * Stores a guide as a folder with a guide.json record and one PNG per distinct picture, and reads
 * it back. Saving writes the pictures first, then the record that names them, and only then clears
 * out what the new record no longer uses. Reading parses the record and lets GuideFile::into_doc
 * fetch each picture through load_folder_shot, with a cache that lasts for that one reading.
 */
#include "guide/editable_copy.hpp"

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <unordered_set>

#include <fmt/format.h>

#include "core/atomic_file.hpp"
#include "core/clock.hpp"
#include "library/naming.hpp"
#include "library/part_files.hpp"
#include "library/publish.hpp"

namespace kivo::guide {

namespace fs = std::filesystem;

namespace {

constexpr std::string_view kGuideJson = "guide.json";

// Only a plain file of the right length counts as the stored picture: a
// truncated write or something else under the name is written again.
bool holds_picture(const fs::path& file, const Shot& shot) {
    struct stat st {};
    // lstat does not follow links, so a symbolic link under this name does not count as a plain
    // file. Only the length is compared, not the content.
    return ::lstat(file.c_str(), &st) == 0 && S_ISREG(st.st_mode) &&
           static_cast<std::uint64_t>(st.st_size) == shot.png.size();
}

// Touches only names ending in ".png", so guide.json and other files stay. Errors are ignored and
// an unreadable folder merely ends the loop: by then the new copy is complete, and a leftover
// picture costs only space.
void remove_unused_pictures(const fs::path& folder, const std::unordered_set<std::string>& kept) {
    std::error_code ec;
    fs::directory_iterator it(folder, ec);
    for (; !ec && it != fs::directory_iterator(); it.increment(ec)) {
        const std::string name = it->path().filename().string();
        if (name.size() < 4 || !name.ends_with(".png") || kept.contains(name)) continue;
        ::unlink(it->path().c_str());  // a folder of that name stays
    }
}

}  // namespace

fs::path editable_copy_dir(const fs::path& page) { return library::guide_copy_dir(page); }

Result<void> write_file_atomically(const fs::path& target, std::span<const std::byte> bytes) {
    return library::write_through_part(target, bytes);
}

Result<void> write_file_atomically(const fs::path& target, const WriteBody& body) {
    return library::write_through_part(target, body);
}

Result<void> write_file_atomically(const fs::path& target, std::string_view bytes) {
    return write_file_atomically(target, std::as_bytes(std::span(bytes.data(), bytes.size())));
}

// Turns a false answer from the callback into an error, so callers can return it like a failed
// write. Without a callback the save goes on.
Result<void> keep_saving(const SaveProgress& progress, std::size_t done, std::size_t total) {
    if (progress && !progress(done, total)) return fail("the save was stopped");
    return {};
}

Result<void> write_editable_copy(const fs::path& page, const GuideDoc& doc, const SaveProgress& progress) {
    const fs::path folder = editable_copy_dir(page);
    std::error_code ec;
    fs::create_directories(folder, ec);
    if (ec) return fail(Error(ec.message()).context(fmt::format("creating {}", folder.string())));

    std::unordered_set<std::string> kept;
    for (const ShotRef& shot : distinct_shots(doc.steps)) {
        // Asked before each picture so the user can stop the save; the count stays at 0 throughout
        // this loop.
        if (auto go_on = keep_saving(progress, 0, doc.steps.size()); !go_on) return go_on;
        std::string name = shot_file_name(shot->hash);
        const fs::path file = folder / name;
        if (!holds_picture(file, *shot)) {
            if (auto written = write_file_atomically(file, std::as_bytes(std::span(shot->png))); !written)
                return written;
        }
        kept.insert(std::move(name));
    }

    auto json = GuideFile::from_guide(doc).to_json_pretty();
    if (!json) return fail(std::move(json.error()));
    // Replaced only after all its pictures are in place, so the record never names one that has
    // yet to be written.
    if (auto written = write_file_atomically(folder / kGuideJson, *json); !written) return written;

    // Must follow the new record: until that is written, the old one may still name these
    // pictures, and a save that fails or is stopped earlier leaves them alone.
    remove_unused_pictures(folder, kept);
    library::remove_stale_part_files(folder, clock().wall_now(), library::PartFiles::Any);
    return {};
}

Result<ShotRef> load_folder_shot(ShotCache& cache, const fs::path& folder, const std::string& name) {
    // Steps that name the same file share one picture, which is read and decoded once. Failures
    // are not remembered.
    if (auto it = cache.find(name); it != cache.end()) return it->second;
    auto bytes = read_file(folder / name, kMaxDecodedBytes);
    if (!bytes) return fail(std::move(bytes.error()).context(fmt::format("screenshot {} is missing", name)));
    auto shot = Shot::from_png(std::vector<std::uint8_t>(bytes->begin(), bytes->end()));
    if (!shot) return shot;
    cache.emplace(name, *shot);
    return shot;
}

namespace {

Result<GuideFile> read_guide_json(const fs::path& folder) {
    auto text = read_file(folder / kGuideJson, kGuideRecordLimit);
    if (!text) return fail(std::move(text.error()).context("this guide's editable copy is missing"));
    return with_context(GuideFile::from_json(*text), "reading the guide");
}

}  // namespace

Result<GuideDoc> read_editable_copy(const fs::path& page, const StepProgress& progress) {
    const fs::path folder = editable_copy_dir(page);
    auto file = read_guide_json(folder);
    if (!file) return fail(std::move(file.error()));
    ShotCache cache;
    // The loader borrows `cache` and `folder`, which both live until into_doc has returned.
    return file->into_doc([&](const std::string& name) { return load_folder_shot(cache, folder, name); }, progress);
}

// Reads only the record and builds the path; whether the picture exists or can be decoded is left
// to the caller. The name gets the same check as in a full load, because it is joined to the
// folder.
Result<fs::path> first_picture_file(const fs::path& page) {
    const fs::path folder = editable_copy_dir(page);
    auto file = read_guide_json(folder);
    if (!file) return fail(std::move(file.error()));
    if (file->steps.empty()) return fail("the guide has no steps");
    const std::string& name = file->steps.front().shot;
    if (!is_plain_file_name(name))
        return fail(Error("not a plain file name").context(fmt::format("screenshot {} is missing", name)));
    return folder / name;
}

bool is_guide_file(const fs::path& path) {
    const std::string name = path.filename().string();
    if (name == "..") return false;
    const auto dot = name.rfind('.');
    // A dot at position 0 marks a hidden file, not an extension, so ".kivoguide" alone is refused.
    if (dot == std::string::npos || dot == 0) return false;
    const std::string_view ext = std::string_view(name).substr(dot + 1);
    constexpr std::string_view kExt = "kivoguide";
    // Compares without regard to case, so "trip.KivoGuide" matches while "trip.kivoguide.png" does
    // not. The cast is needed because tolower is undefined for negative char values, which bytes
    // of UTF-8 names can be.
    return std::ranges::equal(ext, kExt, [](char a, char b) { return std::tolower((unsigned char)a) == b; });
}

}  // namespace kivo::guide
