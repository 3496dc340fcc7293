/*
 * Decides whether the installed program file may be swapped for a downloaded one, and which name
 * the download gets. can_update_in_place joins the conditions: the manifest's Linux entry, the
 * file and its folder on disk, and the dpkg file lists. The tests for writing and packaging come
 * in as functions, with the real ones as defaults. Package answers are kept per path for the life
 * of the process, behind a mutex.
 */
#include "update/installed_copy.hpp"

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <map>
#include <mutex>
#include <vector>

#include <fmt/format.h>

#include "core/atomic_file.hpp"
#include "platform/folders.hpp"

namespace kivo::update {

namespace fs = std::filesystem;

namespace {

constexpr std::string_view kProgramSuffix = ".AppImage";
constexpr const char* kDpkgInfoFolder = "/var/lib/dpkg/info";

bool is_hex_digest(std::string_view text) {
    return text.size() == 64 && std::ranges::all_of(text, [](char c) {
               return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F');
           });
}

bool name_char(char c) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '.' || c == '_' ||
           c == '-';
}

}  // namespace

const Result<fs::path>& installed_copy() { return platform::program_file(); }

bool listed_by_dpkg(const fs::path& program, const fs::path& info_folder) {
    const std::string name = program.string();
    // The line breaks on both sides make the search match whole lines: "/usr/bin/kivo" is not
    // found in a line "/usr/bin/kivo-helper".
    std::vector<std::string> wanted{fmt::format("\n{}\n", name)};
    if (name.starts_with("/usr/")) wanted.push_back(fmt::format("\n{}\n", std::string_view(name).substr(4)));
    std::error_code ec;
    // A folder that is missing or can't be read ends the loop through `ec`, so a system without
    // dpkg answers false.
    for (fs::directory_iterator it(info_folder, ec), end; !ec && it != end; it.increment(ec)) {
        if (it->path().extension() != ".list") continue;
        auto text = read_file(it->path());
        if (!text) continue;
        // Line breaks around the whole let the first and last lines match like every other.
        text->insert(text->begin(), '\n');
        text->push_back('\n');
        for (const auto& line : wanted)
            if (text->find(line) != std::string::npos) return true;
    }
    return false;
}

bool installed_by_package(const fs::path& program) {
    static std::mutex mutex;
    static std::map<fs::path, bool> known;
    const std::lock_guard lock(mutex);
    // Only a path not seen before gets the provisional false and has the lists read. The lock is
    // held meanwhile, so a second caller waits for the answer and never sees the placeholder.
    const auto [at, added] = known.try_emplace(program, false);
    if (added) at->second = listed_by_dpkg(program, kDpkgInfoFolder);
    return at->second;
}

// AT_EACCESS asks for the effective user, whose rights decide real writes; the default would ask
// for the real user.
bool writable_by_us(const fs::path& path) { return ::faccessat(AT_FDCWD, path.c_str(), W_OK, AT_EACCESS) == 0; }

bool is_replaceable(const fs::path& program, const WritableTest& writable) {
    std::error_code ec;
    // symlink_status doesn't follow the last link, so a symbolic link is refused: a rename over it
    // would replace the link and leave its target as it was.
    if (!fs::is_regular_file(fs::symlink_status(program, ec))) return false;
    const fs::path folder = program.parent_path();
    if (folder.empty() || !fs::is_directory(folder, ec)) return false;
    // The folder counts too, as the new file is created there and renamed over the program.
    return writable(program) && writable(folder);
}

bool can_update_in_place(const Latest& latest, const Result<fs::path>& copy, const WritableTest& writable,
                         const PackagedTest& packaged) {
    const auto& file = latest.downloads.linux;
    // The package lists are read last, only for a copy that could otherwise be replaced.
    return file && file->size != 0 && is_hex_digest(file->sha256) && copy && is_replaceable(*copy, writable) &&
           !packaged(*copy);
}

Result<std::string> program_file_name(std::string_view url) {
    const auto slash = url.rfind('/');
    const std::string_view last = slash == std::string_view::npos ? url : url.substr(slash + 1);
    std::string name;
    // Other characters are dropped, not replaced: "Kivo%201.AppImage" becomes "Kivo201.AppImage",
    // while "Kivo.AppImage?x=1" becomes "Kivo.AppImagex1" and is refused below for its ending.
    std::ranges::copy_if(last, std::back_inserter(name), name_char);
    if (!name.ends_with(kProgramSuffix) || name.starts_with('.'))
        return fail("the website lists an unexpected installer ({})", name);
    return name;
}

}  // namespace kivo::update
