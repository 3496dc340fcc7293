/*
 * Supplies a burst of input together with the record it should leave, and a probe window that
 * writes such a record. ChordProbe::ui runs once a frame: it notes the watched keys first, then
 * draws a canvas whose click opens a text field. The field is drawn and focused in the same call
 * that sees the release, so letters typed next can land in it.
 */
#include "chord_probe.hpp"

#include <algorithm>

namespace kivo::shell::testing {

namespace {

struct Watched {
    Key key;
    const char* name;
};
constexpr Watched kWatched[] = {{Key::V, "V"},           {Key::Z, "Z"},           {Key::A, "A"},
                                {Key::W, "W"},           {Key::T, "T"},           {Key::Delete, "Delete"},
                                {Key::Escape, "Escape"}};

// The order ctrl, shift, alt is fixed, because the results are compared as text with entries such
// as "ctrl+shift+Z".
std::string with_mods(const Modifiers& m, const std::string& name) {
    return std::string(m.ctrl ? "ctrl+" : "") + (m.shift ? "shift+" : "") + (m.alt ? "alt+" : "") + name;
}

}  // namespace

Burst chord_burst() {
    using K = Stroke::Kind;
    Burst b;
    b.strokes = {
        {K::Key, Key::V, {Mod::Ctrl}, {}},          {K::Key, Key::Z, {Mod::Ctrl}, {}},
        {K::Key, Key::Z, {Mod::Ctrl, Mod::Shift}, {}}, {K::Key, Key::A, {Mod::Ctrl}, {}},
        {K::Key, Key::W, {Mod::Ctrl}, {}},          {K::Key, Key::Delete, {}, {}},
        {K::Key, Key::Escape, {}, {}},              {K::Key, Key::T, {}, {}},
        {K::Click, Key::A, {}, {}},                 {K::Type, Key::A, {}, "Hello"},
    };
    // Ten strokes leave nine acts: the typed "Hello" contains none of the watched letters and
    // shows up only in the text.
    b.acts = {"ctrl+V", "ctrl+Z", "ctrl+shift+Z", "ctrl+A", "ctrl+W", "Delete", "Escape", "T", "click"};
    b.text = "Hello";
    return b;
}

void ChordProbe::ui() {
    for (const Watched& w : kWatched) {
        // The first call also accepts key repeats and the second does not. A press that passes
        // only the first is therefore a repeat and stays out of acts_.
        if (key_pressed(w.key, true)) {
            if (key_pressed(w.key, false)) acts_.push_back(with_mods(modifiers(), w.name));
            else repeated_.push_back(w.key);
        }
    }
    const ImGuiViewport* view = ImGui::GetMainViewport();
    ImGui::SetNextWindowPos(view->Pos);
    ImGui::SetNextWindowSize(view->Size);
    ImGui::Begin("chords", nullptr, ImGuiWindowFlags_NoDecoration | ImGuiWindowFlags_NoMove);
    ImGui::InvisibleButton("##canvas", ImGui::GetContentRegionAvail());
    // An item can also be deactivated without a mouse release, so both conditions are needed to
    // call it a click.
    if (ImGui::IsItemDeactivated() && ImGui::IsMouseReleased(ImGuiMouseButton_Left)) {
        acts_.push_back("click");
        editing_ = focus_ = true;
    }
    if (editing_) {
        ImGui::SetCursorPos({10, 10});
        // The request applies to the next widget, so it has to come before InputText. It is made
        // once per click, not in every frame.
        if (focus_) ImGui::SetKeyboardFocusHere();
        focus_ = false;
        ImGui::InputText("##text", text_, sizeof text_);
    }
    ImGui::End();
}

int ChordProbe::repeats(Key key) const { return int(std::ranges::count(repeated_, key)); }

}  // namespace kivo::shell::testing
