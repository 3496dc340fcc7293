/*
 * Turns shortcut texts into hot keys and back. Parsing splits a text at "+", sorts each token into
 * modifier or key, and stores the key under its spelling in one fixed list. That list also numbers
 * the keys for the identity, so texts written differently but naming the same keys compare equal
 * by id. Looking up an action's shortcut goes through the same parser, which is how a cleared or
 * unreadable text comes out as no shortcut.
 */
#include "shortcuts/hotkey.hpp"

#include <algorithm>
#include <array>
#include <cctype>
#include <vector>

namespace kivo::shortcuts {

namespace {

// Every key a shortcut may name. The position in this list is part of a hot
// key's identity, so keys are only ever appended.
const std::vector<std::string>& key_names() {
    // Built once, on first use. Letters take indexes 0 to 25, digits 26 to 35, F1 to F24 36 to 59,
    // and the named keys follow from 60.
    static const std::vector<std::string> names = [] {
        std::vector<std::string> n;
        for (char c = 'A'; c <= 'Z'; ++c) n.push_back(std::string("Key") + c);
        for (char c = '0'; c <= '9'; ++c) n.push_back(std::string("Digit") + c);
        for (int f = 1; f <= 24; ++f) n.push_back(std::string("F").append(std::to_string(f)));
        for (const char* name : {"Minus", "Equal", "BracketLeft", "BracketRight", "Backslash", "Semicolon", "Quote",
                                 "Backquote", "Comma", "Period", "Slash", "Space", "Enter", "Tab", "Escape",
                                 "Backspace", "Delete", "Insert", "Home", "End", "PageUp", "PageDown", "ArrowUp",
                                 "ArrowDown", "ArrowLeft", "ArrowRight"})
            n.push_back(name);
        return n;
    }();
    return names;
}

struct Punctuation {
    char character;
    std::string_view name;
};
constexpr std::array<Punctuation, 11> kPunctuation{{
    {'-', "Minus"}, {'=', "Equal"}, {'[', "BracketLeft"}, {']', "BracketRight"}, {'\\', "Backslash"},
    {';', "Semicolon"}, {'\'', "Quote"}, {'`', "Backquote"}, {',', "Comma"}, {'.', "Period"}, {'/', "Slash"},
}};

enum class Modifier { Shift, Control, Alt, Super };
struct ModifierWord {
    std::string_view word;  // upper case
    Modifier modifier;
};
constexpr std::array<ModifierWord, 13> kModifierWords{{
    {"ALT", Modifier::Alt},
    {"OPTION", Modifier::Alt},
    {"CTRL", Modifier::Control},
    {"CONTROL", Modifier::Control},
    {"CMDORCTRL", Modifier::Control},
    {"CMDORCONTROL", Modifier::Control},
    {"COMMANDORCTRL", Modifier::Control},
    {"COMMANDORCONTROL", Modifier::Control},
    {"SHIFT", Modifier::Shift},
    {"SUPER", Modifier::Super},
    {"META", Modifier::Super},
    {"CMD", Modifier::Super},
    {"COMMAND", Modifier::Super},
}};

std::string upper(std::string_view text) {
    std::string out(text);
    for (char& c : out) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    return out;
}

std::string_view trim(std::string_view text) {
    auto space = [](char c) { return std::isspace(static_cast<unsigned char>(c)) != 0; };
    while (!text.empty() && space(text.front())) text.remove_prefix(1);
    while (!text.empty() && space(text.back())) text.remove_suffix(1);
    return text;
}

// Both sides are upper-cased, so "keyc" finds "KeyC"; callers take the spelling from the list, not
// from the text.
std::optional<std::size_t> key_index(std::string_view name) {
    const auto& names = key_names();
    for (std::size_t i = 0; i < names.size(); ++i)
        if (upper(names[i]) == upper(name)) return i;
    return std::nullopt;
}

// The canonical code name a key token stands for.
std::optional<std::string> key_from_token(std::string_view token) {
    // A single character is looked up by what it is: "c" gives "KeyC", "5" gives "Digit5", "-"
    // gives "Minus". Longer tokens must be a name in the list.
    if (token.size() == 1) {
        // The character functions are undefined for negative values, which a plain char may hold
        // for bytes above 127.
        const unsigned char c = static_cast<unsigned char>(token[0]);
        if (std::isalpha(c)) return std::string("Key") + static_cast<char>(std::toupper(c));
        if (std::isdigit(c)) return std::string("Digit") + token[0];
        for (const Punctuation& p : kPunctuation)
            if (p.character == token[0]) return std::string(p.name);
        return std::nullopt;
    }
    if (auto index = key_index(token)) return key_names()[*index];
    return std::nullopt;
}

void hold(HotKey& hotkey, Modifier modifier) {
    switch (modifier) {
        case Modifier::Shift: hotkey.shift = true; break;
        case Modifier::Control: hotkey.control = true; break;
        case Modifier::Alt: hotkey.alt = true; break;
        case Modifier::Super: hotkey.super = true; break;
    }
}

}  // namespace

// The modifiers sit above bit 16 and the key's number below it. Control+Alt+C has modifiers 2 + 4
// = 6 and key number 3, so its id is 6 * 65536 + 3 = 393219. Changing a bit or the list's order
// changes the ids.
std::uint32_t HotKey::id() const {
    const std::uint32_t modifiers = (shift ? 1u : 0u) | (control ? 2u : 0u) | (alt ? 4u : 0u) | (super ? 8u : 0u);
    // Numbers start at 1, leaving 0 for a key that is not in the list, such as the empty key of a
    // fresh HotKey.
    const std::uint32_t key_number = key_index(key).transform([](std::size_t i) { return i + 1; }).value_or(0);
    return modifiers << 16 | key_number;
}

// Modifiers and key may come in any order, and a modifier named twice sets the same flag again.
// The first bad token ends the parse with an error.
Result<HotKey> parse_hotkey(std::string_view text) {
    HotKey hotkey;
    bool has_key = false;
    std::size_t start = 0;
    while (true) {
        const std::size_t plus = text.find('+', start);
        // For the last token `plus` is npos, which makes substr() take the rest of the text.
        const std::string_view token = trim(text.substr(start, plus == std::string_view::npos ? plus : plus - start));
        // Catches the empty text, "Ctrl+" and "Ctrl++C". The plus character is thus never a key
        // token, as it always separates.
        if (token.empty()) return fail("empty part in shortcut \"{}\"", text);
        const std::string word = upper(token);
        auto modifier = std::find_if(kModifierWords.begin(), kModifierWords.end(),
                                     [&](const ModifierWord& m) { return m.word == word; });
        if (modifier != kModifierWords.end()) {
            hold(hotkey, modifier->modifier);
        } else {
            if (has_key) return fail("more than one key in shortcut \"{}\"", text);
            auto key = key_from_token(token);
            if (!key) return fail("unknown key \"{}\"", token);
            hotkey.key = std::move(*key);
            has_key = true;
        }
        if (plus == std::string_view::npos) break;
        start = plus + 1;
    }
    if (!has_key) return fail("no key in shortcut \"{}\"", text);
    return hotkey;
}

// The result parses back to an equal HotKey, "meta" being one of the words for Super.
std::string canonical_text(const HotKey& hotkey) {
    std::string text;
    if (hotkey.shift) text += "shift+";
    if (hotkey.control) text += "control+";
    if (hotkey.alt) text += "alt+";
    if (hotkey.super) text += "meta+";
    return text + hotkey.key;
}

std::string hotkey_display_text(const HotKey& hotkey) {
    std::string text;
    if (hotkey.control) text += "Ctrl+";
    if (hotkey.alt) text += "Alt+";
    if (hotkey.shift) text += "Shift+";
    if (hotkey.super) text += "Super+";
    // Shortens a view, so the hot key keeps its full name: "KeyC" shows as "C" and "Digit5" as
    // "5", while "Minus" and "F12" stay whole.
    std::string_view key = hotkey.key;
    if (key.starts_with("Key")) {
        key.remove_prefix(3);
    } else if (key.starts_with("Digit")) {
        key.remove_prefix(5);
    }
    return text.append(key);
}

std::optional<HotKey> shortcut_for_action(const config::Shortcuts& shortcuts, config::CaptureAction action) {
    auto entry = shortcuts.find(action);
    // The default stands in only for a missing entry. An entry that is present but empty or
    // unreadable gives no shortcut, so clearing one does not bring its default back.
    const std::string_view text = entry != shortcuts.end() ? std::string_view(entry->second)
                                                           : config::info(action).default_shortcut;
    auto hotkey = parse_hotkey(text);
    if (!hotkey) return std::nullopt;
    return std::move(*hotkey);
}

}  // namespace kivo::shortcuts
