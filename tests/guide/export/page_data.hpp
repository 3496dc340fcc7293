/*
 * Cuts the JSON block out of a built page, parses it and offers lookups that need no checks
 * between steps, so that a test can compare steps and layers as plain values or short text.
 */
#pragma once
// Reading a built page's data block back in tests.

#include <string>
#include <string_view>

#include "core/json/reader.hpp"

namespace kivo::guide::page_export::test {

inline constexpr std::string_view kDataOpen = "<script type=\"application/json\" id=\"guide-data\">";

// Returns an empty string when the opening tag is absent. The block ends at the first closing
// script tag after it.
inline std::string data_block(std::string_view page) {
    const auto start = page.find(kDataOpen);
    if (start == page.npos) return {};
    const auto from = start + kDataOpen.size();
    return std::string(page.substr(from, page.find("</script>", from) - from));
}

inline json::Content parse(std::string_view text) {
    json::Reader r(text);
    json::Content c;
    r.read_content(c);
    return c;
}

// A missing key gives a shared empty value, so lookups can be chained. Otherwise the reference
// points into c and must not outlive it.
inline const json::Content& at(const json::Content& c, std::string_view key) {
    static const json::Content none;
    for (const auto& m : c.map)
        if (m.key == key) return m.value;
    return none;
}

// The layers of every step as text, "[[0,0,0,64,64]]".
inline std::string layers_text(const json::Content& step) {
    std::string out = "[";
    for (std::size_t i = 0; i < at(step, "layers").seq.size(); ++i) {
        const auto& layer = at(step, "layers").seq[i];
        out += i ? ",[" : "[";
        for (std::size_t j = 0; j < layer.seq.size(); ++j) {
            if (j) out += ',';
            out += std::to_string(layer.seq[j].u);
        }
        out += "]";
    }
    return out + "]";
}

}  // namespace kivo::guide::page_export::test
