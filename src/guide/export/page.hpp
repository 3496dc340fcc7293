#pragma once
// The guide's web page: one HTML file that plays the guide in any browser,
// its pictures embedded in a JSON data block. The save job writes the
// editable copy and then this page.

#include <cstdint>
#include <filesystem>
#include <string>
#include <string_view>

#include "core/error.hpp"
#include "guide/editable_copy.hpp"
#include "guide/export/export_cache.hpp"
#include "guide/guide_doc.hpp"

namespace kivo::guide::page_export {

// Writes the editable copy, then the page; on success prunes the cache to
// the guide's pictures and gives the page's size in bytes. `progress` hears
// of each step of the page as it is made, and may stop the save.
Result<std::uint64_t> save_guide(const std::filesystem::path& page, const GuideDoc& doc, ExportCache& cache,
                                 const SaveProgress& progress = {});

// The page of a guide whose first save ended before its page was written
// (the program was stopped): made from the editable copy, which must be
// whole, and written as a save writes it; the copy stays as it is. Gives the
// page's size in bytes.
Result<std::uint64_t> write_page_from_copy(const std::filesystem::path& page);

// The whole page text.
Result<std::string> build_page(const GuideDoc& doc, ExportCache& cache, const SaveProgress& progress = {});

// "&", "<", ">" and '"' as entities; everything else as it is.
std::string html_escape(std::string_view text);

// The template with its three slots, each once: "{{TITLE}}", "{{SITE}}", "{{DATA}}".
std::string_view page_template();

// The template with the slots filled: each split at its first occurrence
// after the previous one, so text that holds a slot's name stays text.
std::string fill_template(std::string_view page, std::string_view title_html, std::string_view site_html,
                          std::string_view data);

}  // namespace kivo::guide::page_export
