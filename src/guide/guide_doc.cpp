/*
 * Words the captions of recorded actions. The kind of action picks the sentence, and long typed
 * text is first shortened by ellipsize, which counts UTF-8 code points rather than bytes so that a
 * cut never splits one.
 */
#include "guide/guide_doc.hpp"

#include <fmt/format.h>

namespace kivo::guide {

namespace {

constexpr std::size_t kTypedTextLimit = 60;

bool is_continuation(char c) { return (static_cast<unsigned char>(c) & 0xC0) == 0x80; }

std::string click_caption(const Action::Click& c) {
    // The right button decides before the count does; a count of 0 or 1 reads as a single click, a
    // higher one as a double click.
    if (c.button == MouseButton::Right) return "Right-click here";
    return c.count <= 1 ? "Click here" : "Double-click here";
}

std::string type_caption(const Action::Type& t) {
    if (t.text.empty()) return t.then ? fmt::format("Type here and press {}", *t.then) : "Type here";
    const std::string shown = ellipsize(t.text, kTypedTextLimit);
    return t.then ? fmt::format("Type \u201c{}\u201d and press {}", shown, *t.then)
                  : fmt::format("Type \u201c{}\u201d", shown);
}

}  // namespace

std::string ellipsize(std::string_view text, std::size_t max_chars) {
    std::size_t chars = 0;
    std::size_t cut = text.size();  // byte offset where the kept part ends
    for (std::size_t i = 0; i < text.size(); ++i) {
        if (is_continuation(text[i])) continue;
        // The cut falls where character number max_chars begins, leaving room for the ellipsis:
        // with a limit of 3, "abcd" is cut at byte 2 and gives "ab…", while "abc" is returned
        // whole.
        if (chars + 1 == max_chars) cut = i;
        ++chars;
    }
    if (chars <= max_chars) return std::string(text);
    if (max_chars == 0) return {};
    return std::string(text.substr(0, cut)) + "\u2026";
}

std::string caption(const Action& action) {
    if (const auto* c = std::get_if<Action::Click>(&action.v)) return click_caption(*c);
    if (const auto* t = std::get_if<Action::Type>(&action.v)) return type_caption(*t);
    return fmt::format("Press {}", std::get<Action::Key>(action.v).combo);
}

}  // namespace kivo::guide
