/*
 * Turns a guide's title into the file names proposed for its two exports. Both name functions try
 * the stem first and fall back to the page's own file name when the title yields none; they differ
 * in how they treat an ".html" ending.
 */
#include "guide/editor/ui/guide_file_stem.hpp"

#include <algorithm>
#include <cctype>

#include "core/utf8.hpp"

namespace kivo::guide::editor {
namespace {

constexpr std::u32string_view kForbidden = U"/\\:*?\"<>|";

bool becomes_space(char32_t c) {
    return c <= 0x1F || (c >= 0x7F && c <= 0x9F) || kForbidden.find(c) != std::u32string_view::npos;
}

bool ends_with_html(std::string_view name) {
    if (name.size() < 5) return false;
    std::string tail(name.substr(name.size() - 5));
    std::transform(tail.begin(), tail.end(), tail.begin(), [](unsigned char c) { return char(std::tolower(c)); });
    return tail == ".html";
}

}  // namespace

std::optional<std::string> guide_file_stem(std::string_view title) {
    std::string stem;
    bool space_pending = false;
    for (char32_t c : decode_utf8(title)) {
        if (becomes_space(c) || is_white_space(c)) {
            // White space before the first kept character leaves nothing pending, and a space
            // still pending at the end is never written, so the stem has neither a leading nor a
            // trailing space: " a / b " gives "a b".
            space_pending = !stem.empty();
            continue;
        }
        if (space_pending) stem += ' ';
        space_pending = false;
        append_utf8(stem, c);
    }
    if (stem.empty() || stem == "Untitled guide") return std::nullopt;
    return stem;
}

std::string web_page_file_name(std::string_view title, const std::filesystem::path& page) {
    const std::string name = guide_file_stem(title).value_or(page.filename().string());
    return ends_with_html(name) ? name : name + ".html";
}

std::string editable_guide_file_name(std::string_view title, const std::filesystem::path& page) {
    std::string stem;
    if (auto s = guide_file_stem(title)) {
        stem = *s;
    } else {
        // The loop strips repeated endings, in lower case only: "a.html.html" becomes "a".
        stem = page.filename().string();
        while (stem.ends_with(".html")) stem.resize(stem.size() - 5);
    }
    return stem + ".kivoguide";
}

}  // namespace kivo::guide::editor
