#include "update/installed_copy.hpp"

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>

namespace kivo::update {

namespace fs = std::filesystem;

namespace {

constexpr std::string_view kProgramSuffix = ".AppImage";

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

Result<fs::path> find_installed_copy(const char* appimage, const fs::path& self_exe) {
    if (appimage && *appimage) return fs::path(appimage);
    std::error_code ec;
    fs::path target = fs::read_symlink(self_exe, ec);
    if (ec) return fail("reading {}: {}", self_exe.string(), ec.message());
    return target;
}

const Result<fs::path>& installed_copy() {
    static const Result<fs::path> copy = find_installed_copy(std::getenv("APPIMAGE"), "/proc/self/exe");
    return copy;
}

bool writable_by_us(const fs::path& path) { return ::faccessat(AT_FDCWD, path.c_str(), W_OK, AT_EACCESS) == 0; }

bool is_replaceable(const fs::path& program, const WritableTest& writable) {
    std::error_code ec;
    if (!fs::is_regular_file(fs::symlink_status(program, ec))) return false;
    const fs::path folder = program.parent_path();
    if (folder.empty() || !fs::is_directory(folder, ec)) return false;
    return writable(program) && writable(folder);
}

bool can_update_in_place(const Latest& latest, const Result<fs::path>& copy, const WritableTest& writable) {
    const auto& file = latest.downloads.linux;
    return file && file->size != 0 && is_hex_digest(file->sha256) && copy && is_replaceable(*copy, writable);
}

Result<std::string> program_file_name(std::string_view url) {
    const auto slash = url.rfind('/');
    const std::string_view last = slash == std::string_view::npos ? url : url.substr(slash + 1);
    std::string name;
    std::ranges::copy_if(last, std::back_inserter(name), name_char);
    if (!name.ends_with(kProgramSuffix) || name.starts_with('.'))
        return fail("the website lists an unexpected installer ({})", name);
    return name;
}

}  // namespace kivo::update
