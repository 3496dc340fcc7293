#pragma once
// File names proposed when a guide is exported, made from its title.

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

namespace kivo::guide::editor {

// The title as a file name without extension: characters a file name cannot
// hold become spaces and runs of white space one space. None for a title
// that leaves nothing, or for "Untitled guide", which nobody chose.
std::optional<std::string> guide_file_stem(std::string_view title);

// The web page copy's proposed name: the stem, else the page file's name;
// ".html" added unless it ends so already (in any case).
std::string web_page_file_name(std::string_view title, const std::filesystem::path& page);

// The editable guide file's proposed name: the stem, else the page file's
// name without its trailing ".html"s, then ".kivoguide".
std::string editable_guide_file_name(std::string_view title, const std::filesystem::path& page);

}  // namespace kivo::guide::editor
