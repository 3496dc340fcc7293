/*
 * Puts the status line together from its parts, leaving out the page size when there is none.
 */
#include "app/guide_status.hpp"

#include <fmt/format.h>

namespace kivo::app {

namespace {

constexpr std::uint64_t kMegabyte = 1024 * 1024;

std::string size_text(std::uint64_t bytes) {
    // Rounded up, so that a page of 1 byte shows 1 KB and one of 1025 bytes 2 KB; only 0 bytes
    // give 0 KB.
    if (bytes < kMegabyte) return fmt::format("{} KB", (bytes + 1023) / 1024);
    return fmt::format("{:.1f} MB", double(bytes) / double(kMegabyte));
}

}  // namespace

std::string guide_status_text(std::size_t steps, std::optional<std::uint64_t> page_bytes, bool saving, bool dirty) {
    std::string text = fmt::format("{} step{}", steps, steps == 1 ? "" : "s");
    constexpr std::string_view kBetween = "  \u00B7  ";
    if (page_bytes) text += fmt::format("{}{} page", kBetween, size_text(*page_bytes));
    text += kBetween;
    // A running save wins over unsaved changes.
    text += saving ? "Saving\u2026" : dirty ? "Edited" : "Saved";
    return text;
}

}  // namespace kivo::app
