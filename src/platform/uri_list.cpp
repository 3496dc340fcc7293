/*
 * Turns a path into a file URI, and URI text back into local paths. Both text forms are split into
 * lines and then converted, all or nothing; the copied-files form first loses its leading "copy"
 * or "cut" line.
 */
#include "platform/uri_list.hpp"

#include <glib.h>

#include <memory>

namespace kivo::platform {

namespace fs = std::filesystem;

namespace {

// URIs one a line; blank lines and "#" comments skipped, CR LF or LF.
std::vector<std::string> uri_lines(std::string_view text) {
    std::vector<std::string> uris;
    while (!text.empty()) {
        const std::size_t end = text.find('\n');
        std::string_view line = text.substr(0, end);
        // A last line without a newline is taken whole, and emptying the text then ends the loop.
        text = end == std::string_view::npos ? std::string_view{} : text.substr(end + 1);
        while (!line.empty() && (line.back() == '\r' || line.back() == '\0')) line.remove_suffix(1);
        if (!line.empty() && line.front() != '#') uris.emplace_back(line);
    }
    return uris;
}

// The local files the URIs name; empty when any of them is not one.
std::vector<fs::path> local_files(const std::vector<std::string>& uris) {
    std::vector<fs::path> files;
    for (const std::string& uri : uris) {
        std::unique_ptr<char, decltype(&g_free)> name(g_filename_from_uri(uri.c_str(), nullptr, nullptr), g_free);
        // One http URI among ten files empties the whole result, so a caller never gets part of a
        // list.
        if (!name || !*name) return {};
        files.emplace_back(name.get());
    }
    return files;
}

}  // namespace

std::optional<std::string> file_uri(const fs::path& path) {
    std::error_code ec;
    // GLib makes URIs from absolute paths only, so a relative one is resolved against the current
    // directory.
    const fs::path absolute = fs::absolute(path, ec);
    if (ec) return std::nullopt;
    std::unique_ptr<char, decltype(&g_free)> uri(g_filename_to_uri(absolute.c_str(), nullptr, nullptr), g_free);
    if (!uri) return std::nullopt;
    return std::string(uri.get());
}

std::vector<fs::path> files_of_uri_list(std::string_view text) { return local_files(uri_lines(text)); }

std::vector<fs::path> files_of_copied_files(std::string_view text) {
    auto lines = uri_lines(text);
    // The verb is checked but not returned: callers cannot tell a cut from a copy.
    if (lines.empty() || (lines.front() != "copy" && lines.front() != "cut")) return {};
    lines.erase(lines.begin());
    return local_files(lines);
}

}  // namespace kivo::platform
