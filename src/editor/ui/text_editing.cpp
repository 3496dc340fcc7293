/*
 * Edits a text mark in place with two layers: an invisible multi-line input takes the typing and
 * changes the mark's own string, and the text painter draws what is seen. The order within a frame
 * matters: some keys are taken away first, then the input runs, then its caret and selection are
 * read back for the painting.
 */
#include "editor/ui/text_editing.hpp"

#include <algorithm>
#include <imgui_internal.h>

#include "core/utf8.hpp"
#include "editor/render/text/layout.hpp"
#include "editor/ui/canvas_controls.hpp"
#include "shell/input.hpp"

namespace kivo::editor {

using model::Kind;

namespace {

constexpr const char* kInputId = "##annot-text";

// The input writes straight into the string's storage. Resizing may move that storage, so the
// input is handed the new pointer before it goes on writing.
int resize_callback(ImGuiInputTextCallbackData* data) {
    if (data->EventFlag == ImGuiInputTextFlags_CallbackResize) {
        auto* text = static_cast<std::string*>(data->UserData);
        text->resize(std::size_t(data->BufTextLen));
        data->Buf = text->data();
    }
    return 0;
}

// Takes a key press away from everything that runs after this in the frame.
bool take_key(shell::Key key) {
    if (!shell::key_pressed(key, true)) return false;
    ImGuiIO& io = ImGui::GetIO();
    const int index = shell::toolkit_key_index(key);
    io.KeysDown[index] = false;
    // Press tests read the duration, where -1 means the key is up, so clearing the down flag alone
    // would not hide the press.
    io.KeysDownDuration[index] = -1.0f;
    return true;
}

// One right-to-left character is enough to make the whole line count, even when the rest is Latin.
bool right_to_left(const ImGuiInputTextState& state, int line_start, int line_end) {
    std::string line;
    for (int i = line_start; i < line_end; ++i) append_utf8(line, char32_t(state.TextW[i]));
    const auto chars = render::bidi_runs(line);
    return std::ranges::any_of(chars, [](const render::VisualChar& c) { return c.rtl; });
}

// In a line holding right-to-left text, Left moves the caret one character on
// in the text and Right one back, as the eye reads them; the input never sees them.
void move_in_right_to_left_line(ImGuiID id) {
    ImGuiInputTextState* state = ImGui::GetInputTextState(id);
    if (!state) return;
    const int length = state->CurLenW;
    const int caret = std::clamp(state->Stb.cursor, 0, length);
    int start = caret, end = caret;
    while (start > 0 && state->TextW[start - 1] != '\n') --start;
    while (end < length && state->TextW[end] != '\n') ++end;
    // Returns before any key is taken, so other lines keep the input's own arrow handling.
    if (!right_to_left(*state, start, end)) return;
    const bool shift = ImGui::GetIO().KeyShift;
    int moved = caret;
    // The caret stays within its line: at the line's end Left is still taken but moves nothing.
    if (take_key(shell::Key::Left)) moved = std::min(moved + 1, end);
    if (take_key(shell::Key::Right)) moved = std::max(moved - 1, start);
    if (moved == caret) return;
    const bool had_selection = state->Stb.select_start != state->Stb.select_end;
    // With Shift, the selection's end away from the caret stays put: with 2 to 5 selected and the
    // caret at 5, Left selects 2 to 6. Without Shift, anchor and caret meet and the selection is
    // empty.
    const int anchor = shift ? (had_selection ? (state->Stb.select_start == caret ? state->Stb.select_end
                                                                                  : state->Stb.select_start)
                                              : caret)
                             : moved;
    state->Stb.cursor = moved;
    state->Stb.select_start = anchor;
    state->Stb.select_end = moved;
    state->CursorFollow = true;
}

// On a background the ink contrasts with the mark's colour: pure red has a luma of about 76 and
// gets white, pure yellow about 226 and gets near-black.
ImU32 caret_color(const Annotation& mark, bool background) {
    if (!background) return to_im(mark.color);
    const float luma = 0.299f * mark.color[0] + 0.587f * mark.color[1] + 0.114f * mark.color[2];
    return luma > 150.0f ? IM_COL32(20, 20, 20, 255) : IM_COL32(255, 255, 255, 255);
}

}  // namespace

void edit_text_on_canvas(Editor& e, Painter& painter, const Mapping& map) {
    if (!e.editing) return;
    // The index can outlast its mark or point at another kind; editing then ends without a commit.
    if (*e.editing >= e.annotations.size() || !e.annotations[*e.editing].kind.get<Kind::Text>()) {
        e.editing.reset();
        return;
    }
    Annotation& mark = e.annotations[*e.editing];
    auto& text = *mark.kind.get<Kind::Text>();
    const float zoom = map.zoom;
    const auto [w, h] = render::measure_text(text.text, text.size);
    // Leaves two letter sizes spare beyond the text: size 20, zoom 1 and a measured 100 give 140.
    const float width = std::max({text.size * zoom * 4, 60.0f, zoom * (w + 2 * text.size)});
    const ImVec2 pos = map(text.pos);

    // Escape ends the editing; the input would otherwise put back the text it started with.
    const bool escape = take_key(shell::Key::Escape);
    const ImGuiID id = ImGui::GetID(kInputId);
    move_in_right_to_left_line(id);

    ImGui::SetCursorScreenPos(pos);
    ImGui::PushStyleColor(ImGuiCol_FrameBg, IM_COL32(0, 0, 0, 0));
    ImGui::PushStyleColor(ImGuiCol_Text, IM_COL32(0, 0, 0, 0));
    ImGui::PushStyleColor(ImGuiCol_TextSelectedBg, IM_COL32(0, 0, 0, 0));
    ImGui::PushStyleColor(ImGuiCol_Border, IM_COL32(0, 0, 0, 0));
    ImGui::PushStyleVar(ImGuiStyleVar_FramePadding, {0, 0});
    ImGui::PushFont(annot_font(*painter.fonts, text.size * zoom));
    if (e.focus_text) ImGui::SetKeyboardFocusHere();
    ImGui::InputTextMultiline(kInputId, text.text.data(), text.text.capacity() + 1,
                              {width, std::max(h * zoom, 1.0f) + 4}, ImGuiInputTextFlags_CallbackResize |
                                                                        ImGuiInputTextFlags_NoHorizontalScroll,
                              resize_callback, &text.text);
    ImGui::PopFont();
    ImGui::PopStyleVar();
    ImGui::PopStyleColor(4);

    std::optional<TextEditState> edit;
    if (const ImGuiInputTextState* state = ImGui::GetInputTextState(id)) {
        const int a = state->Stb.select_start, b = state->Stb.select_end;
        edit = TextEditState{std::size_t(std::min(a, b)), std::size_t(std::max(a, b)), std::size_t(state->Stb.cursor)};
    }
    // Read after the pops; earlier it would be the transparent colour pushed for the input.
    const ImU32 selection = ImGui::GetColorU32(ImGuiCol_TextSelectedBg);
    // Measured again because the input may have changed the text since the first measure.
    const auto [w2, h2] = render::measure_text(text.text, text.size);
    paint_text_box(painter, pos, text.text, text.size, zoom, caret_color(mark, text.background), selection, edit);
    painter.list->AddRect({pos.x - 3, pos.y - 3}, {pos.x + zoom * std::max(w2, text.size / 2) + 3, pos.y + zoom * h2 + 3},
                          kAccent, 2.0f, 0, 1.5f);
    e.focus_text = false;
    e.touch();
    // Handled last, so that anything typed in the same frame is in the text before the commit.
    if (escape) {
        ImGui::ClearActiveID();
        e.commit_edit();
    }
}

}  // namespace kivo::editor
