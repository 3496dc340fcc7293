/*
 * Decides what the key presses seen while a shortcut is being recorded mean: cancel, clear, store
 * a new text, or just a notice. Presses are taken in order and the first decisive one ends the
 * search. A candidate goes through the parser in hotkey.cpp, so what is stored has the canonical
 * spelling, and it is compared with the other actions' shortcuts before it is accepted.
 */
#include "shortcuts/key_capture.hpp"

#include <cctype>
#include <charconv>

#include <fmt/format.h>

#include "shortcuts/hotkey.hpp"

namespace kivo::shortcuts {

namespace {

using Verdict = KeyCaptureOutcome::Verdict;

bool no_modifiers(const KeyPress& p) { return !p.alt && !p.ctrl && !p.shift && !p.mac_cmd && !p.command; }

// The code name of a letter, digit or F1..F12; none for any other key.
std::optional<std::string> recordable_key(const std::string& name) {
    if (name.size() == 1) {
        const unsigned char c = static_cast<unsigned char>(name[0]);
        if (std::isalpha(c)) return std::string("Key") + static_cast<char>(std::toupper(c));
        if (std::isdigit(c)) return std::string("Digit") + name[0];
        return std::nullopt;
    }
    if (name[0] != 'F') return std::nullopt;
    int number = 0;
    const char* end = name.data() + name.size();
    // The whole rest of the name must be a number: "F5" passes, while "F13" is out of range and a
    // name such as "Foo" has no digits.
    auto [rest, error] = std::from_chars(name.data() + 1, end, number);
    if (error != std::errc() || rest != end || number < 1 || number > 12) return std::nullopt;
    return name;
}

std::string built_text(const KeyPress& p, const std::string& key) {
    std::string text;
    if (p.ctrl) text += "control+";
    if (p.alt) text += "alt+";
    if (p.shift) text += "shift+";
    if (p.mac_cmd) text += "super+";
    return text + key;
}

// The other action whose shortcut is the same hot key, if any.
std::optional<config::CaptureAction> clashing_action(const HotKey& hotkey, config::CaptureAction recording,
                                                     const config::Shortcuts& shortcuts) {
    // Compares ids, not texts, so "Ctrl+C" clashes with "control+KeyC". Another action's default
    // counts while it has no entry of its own, and a cleared one cannot clash. The recorded action
    // is skipped, so its present shortcut can be pressed again.
    for (config::CaptureAction other : config::kAllCaptureActions) {
        if (other == recording) continue;
        auto theirs = shortcut_for_action(shortcuts, other);
        if (theirs && theirs->id() == hotkey.id()) return other;
    }
    return std::nullopt;
}

}  // namespace

KeyCaptureOutcome capture_shortcut(std::span<const KeyPress> presses, config::CaptureAction recording,
                                   const config::Shortcuts& shortcuts) {
    KeyCaptureOutcome outcome;
    for (const KeyPress& press : presses) {
        if (press.key.empty()) continue;
        // Only the bare key cancels; with a modifier held, Escape falls through to the notice
        // below.
        if (no_modifiers(press) && press.key == "Escape") {
            outcome.verdict = Verdict::Cancel;
            return outcome;
        }
        if (no_modifiers(press) && (press.key == "Delete" || press.key == "Backspace")) {
            outcome.verdict = Verdict::Store;
            // An empty text stored for the action means no shortcut, where a missing entry would
            // mean its default.
            outcome.text.clear();
            return outcome;
        }
        // Shift alone does not make a global shortcut.
        const bool has_modifier = press.alt || press.ctrl || press.mac_cmd || press.command;
        if (has_modifier) {
            if (auto key = recordable_key(press.key)) {
                auto parsed = parse_hotkey(built_text(press, *key));
                if (parsed) {
                    // Puts the modifiers in canonical order: Ctrl+Shift+C is built as
                    // "control+shift+KeyC" and stored as "shift+control+KeyC".
                    auto canonical = parse_hotkey(canonical_text(*parsed));
                    if (!canonical) continue;
                    if (auto other = clashing_action(*canonical, recording, shortcuts)) {
                        // A clash ends the search with the verdict untouched: nothing is stored,
                        // and the notice names the action that has the keys.
                        outcome.notice = fmt::format("{} is already used by \u201c{}\u201d",
                                                     hotkey_display_text(*canonical), config::info(*other).label);
                        return outcome;
                    }
                    outcome.verdict = Verdict::Store;
                    outcome.text = canonical_text(*canonical);
                    return outcome;
                }
            }
        }
        // Reached by a press that could not be used. A plain "a" or Shift+F5 leaves the notice, a
        // bare Tab or F5 does not, and the loop goes on, so a later press can still be stored.
        if (!no_modifiers(press) || press.key.size() == 1) outcome.notice = std::string(kModifierRuleNotice);
    }
    return outcome;
}

}  // namespace kivo::shortcuts
