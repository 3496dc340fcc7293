/*
 * Puts finished content under its lasting name in one of two ways. A complete part file is renamed
 * without replacing anything: the wanted name is tried first, then numbered names beside it until
 * a rename succeeds. Content still to be written goes to the part name of its target, and the
 * atomic writer takes it from there.
 */
#include "library/publish.hpp"

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <regex>

#include <fmt/format.h>

#include "core/atomic_file.hpp"
#include "core/rename_no_replace.hpp"
#include "library/naming.hpp"

namespace kivo::library {

namespace fs = std::filesystem;

namespace {

constexpr unsigned kMaxTries = 10000;

// "Kivo … (3)" counts on from its own number; other names start at 2.
std::pair<std::string, unsigned> numbered_stem(const fs::path& path) {
    // "shot (3).png" gives "shot" and 4. At most six digits match, so the number always fits; a
    // longer one stays part of the stem and counting starts at 2.
    static const std::regex kNumbered(R"(^(.*) \((\d{1,6})\)$)");
    const std::string stem = path.stem().string();
    std::smatch match;
    if (std::regex_match(stem, match, kNumbered)) return {match[1].str(), unsigned(std::stoul(match[2].str())) + 1};
    return {stem, 2};
}

// lstat does not follow links, so a dangling link counts as taken too. A name whose part file
// exists is skipped as well.
bool taken(const fs::path& path) {
    struct stat st {};
    return ::lstat(path.c_str(), &st) == 0 || ::lstat(part_path(path).c_str(), &st) == 0;
}

}  // namespace

Result<fs::path> publish_part_file(const fs::path& part, const fs::path& final_path) {
    if (rename_no_replace(part, final_path) == 0) return final_path;
    if (errno != EEXIST) return fail(errno_error(fmt::format("moving the finished file to {}", final_path.string()), errno));
    const auto [stem, first] = numbered_stem(final_path);
    const std::string extension = final_path.extension().string();
    for (unsigned n = first; n < first + kMaxTries; ++n) {
        const fs::path candidate = final_path.parent_path() / fmt::format("{} ({}){}", stem, n, extension);
        if (taken(candidate)) continue;
        // The check above may be outdated by now, so the rename decides: EEXIST moves on to the
        // next number, any other error ends the search.
        if (rename_no_replace(part, candidate) == 0) return candidate;
        if (errno != EEXIST)
            return fail(errno_error(fmt::format("moving the finished file to {}", candidate.string()), errno));
    }
    return fail("no free name for {} beside {}", part.filename().string(), final_path.string());
}

Result<void> write_through_part(const fs::path& path, const WriteBody& body) {
    const fs::path part = part_path(path);
    UniqueFd reserved = take_reserved_part(part);
    return write_file_atomic_streamed(
        path, body, {.temporary = part, .exact_temporary = true, .open_temporary = reserved ? &reserved : nullptr});
}

Result<void> write_through_part(const fs::path& path, std::span<const std::byte> bytes) {
    return write_through_part(path, [&](const WriteSink& sink) { return sink(bytes); });
}

}  // namespace kivo::library
