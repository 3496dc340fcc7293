/*
 * Draws the strip one frame at a time and reports what the user asked for. A frame first filters
 * the listing and prunes the selection, then reads the shortcuts, then draws the filter row and
 * the tiles. Controls write the tab, search text and selection straight into the shared state,
 * while actions that reach further only set fields in the requests handed back. The lists are made
 * before the controls run, so an edit shows in the tiles one frame later. The public entry point
 * compares the state before and after drawing and asks for that extra frame.
 */
#include "main_window/library_panel.hpp"

#include <algorithm>
#include <string>
#include <tuple>

#include <fmt/format.h>
#include <imgui.h>
#include <imgui_stdlib.h>

#include "border/segmented_control.hpp"
#include "main_window/capture_modes.hpp"
#include "main_window/library_grid.hpp"
#include "main_window/look.hpp"
#include "shell/gui.hpp"
#include "shell/input.hpp"
#include "theme/fonts_setup.hpp"
#include "theme/widgets.hpp"

namespace kivo::main_window {

namespace fs = std::filesystem;
using library::LibraryTab;

namespace {

// Heading, tabs and toolbar are each centred in this height, and the row ends exactly this far
// below its top.
constexpr float kRowHeight = 34;

// The button row while items are selected, right to left on screen.
void selection_toolbar(shell::Gui& gui, LibraryState& state, const LibraryFrame& frame, LibraryRequests& requests) {
    // Read before the buttons run: the count and the Delete label keep this value even when Select
    // all or Clear changes the selection in this frame.
    const std::size_t n = state.selection.paths.size();
    // Centred on the buttons' height, as their own labels are; the buttons
    // then start at the row's top again.
    const ImVec2 top = ImGui::GetCursorScreenPos();
    ImFont* font = gui.fonts().font(theme::kMedium, 13);
    const std::string count = fmt::format("{} selected", n);
    ImGui::SetCursorScreenPos(ImVec2(top.x, top.y + (kRowHeight - text_size(font, 13, count).y) / 2));
    label(font, 13, theme::TEXT, count);
    ImGui::SameLine();
    ImGui::SetCursorScreenPos(ImVec2(ImGui::GetCursorScreenPos().x, top.y));
    if (theme::action_button(gui, "", "Select all", theme::ButtonKind::Ghost).clicked) {
        state.selection.paths.clear();
        // Only the items that the tab and search keep are added, so hidden ones are never
        // selected.
        for (const auto& item : frame.listed) state.selection.paths.insert(item.path);
    }
    ImGui::SameLine();
    if (theme::action_button(gui, "", "Clear", theme::ButtonKind::Ghost).clicked) state.selection.paths.clear();
    // Guides are not copyable, so the two numbers can differ: five selected items with two guides
    // among them read "Copy 3" and "Delete 5". With guides alone, the button is left out.
    if (!frame.copyable.empty()) {
        ImGui::SameLine();
        const theme::Response copy = theme::action_button(
            gui, glyph(U'\uE14D'), fmt::format("Copy {}", frame.copyable.size()), theme::ButtonKind::Secondary);
        if (copy.hovered) ImGui::SetTooltip("Copy to paste into a chat, an email or a folder (Ctrl+C)");
        // Set only on a click, never assigned false, because Ctrl+C may already have raised it in
        // this frame.
        if (copy.clicked) requests.copy_requested = true;
    }
    ImGui::SameLine();
    if (theme::action_button(gui, glyph(U'\uE92E'), fmt::format("Delete {}", n), theme::ButtonKind::Danger).clicked)
        requests.delete_requested = true;
}

// Paints its own 220 by 32 box and lays a transparent text field inside it. The icon takes the
// first 32 points and the clear button the last 28, which leaves 220 - 32 - 28 = 160 for the text.
void search_box(shell::Gui& gui, std::string& search_text) {
    const ImVec2 min = ImGui::GetCursorScreenPos();
    const ImVec2 max(min.x + 220, min.y + 32);
    ImGui::Dummy(ImVec2(220, 32));
    ImDrawList* painter = ImGui::GetWindowDrawList();
    // Added before the field, so that the text drawn later lies over the fill.
    painter->AddRectFilled(min, max, kFieldFill.u32(), 9);

    ImGui::SetCursorScreenPos(ImVec2(min.x + 32, min.y));
    ImGui::PushStyleColor(ImGuiCol_FrameBg, IM_COL32(0, 0, 0, 0));
    ImGui::PushStyleVar(ImGuiStyleVar_FrameBorderSize, 0);
    // Pads the field to the full height of the box: a 16-point font gets (32 - 16) / 2 = 8 points
    // above and below.
    ImGui::PushStyleVar(ImGuiStyleVar_FramePadding, ImVec2(0, (32 - ImGui::GetFontSize()) / 2));
    ImGui::SetNextItemWidth(220 - 32 - 28);
    // Escape leaves the field as the user left it: the toolkit would put back
    // the text it held when the field took focus, a search long cleared.
    const std::string left = search_text;
    ImGui::InputTextWithHint("##library-search", "Search", &search_text);
    if (ImGui::IsItemDeactivated() && shell::key_pressed(shell::Key::Escape)) search_text = left;
    // Must be asked before another item is submitted, since it refers to the last one; the border
    // and the icon colour depend on it.
    const bool focused = ImGui::IsItemActive();
    ImGui::PopStyleVar(2);
    ImGui::PopStyleColor();
    if (focused) {
        painter->AddRect(min, max, theme::ACCENT.u32(), 9, 0, 1.5f);
    } else {
        painter->AddRect(min, max, theme::BORDER.u32(), 9, 0, 1);
    }

    const float middle = (min.y + max.y) / 2;
    text_centred(painter, gui.fonts().font(theme::kIcons, 18), 18, ImVec2(min.x + 17, middle),
                 (focused ? theme::TEXT_MUTED : theme::TEXT_FAINT).u32(), glyph(U'\uEF7A'));
    if (!search_text.empty()) {
        const ImVec2 c(max.x - 15, middle);
        // The 20-point hit area is centred 15 points from the right edge, so it spans 25 to 5
        // points from it and stays clear of the text field.
        ImGui::SetCursorScreenPos(ImVec2(c.x - 10, c.y - 10));
        const bool clicked = ImGui::InvisibleButton("##library-search-clear", ImVec2(20, 20));
        const bool hovered = ImGui::IsItemHovered();
        if (hovered) ImGui::SetTooltip("Clear");
        text_centred(painter, gui.fonts().font(theme::kIcons, 16), 16, c,
                     (hovered ? theme::TEXT : theme::TEXT_FAINT).u32(), glyph(U'\uE5CD'));
        if (clicked) search_text.clear();
    }
    // An empty item at the box's top right corner becomes the last item, so the caller's SameLine
    // continues from the box and not from the clear button inside it.
    ImGui::SetCursorScreenPos(ImVec2(max.x, min.y));
    ImGui::Dummy(ImVec2(0, 32));
}

void normal_toolbar(shell::Gui& gui, LibraryState& state, LibraryRequests& requests) {
    search_box(gui, state.search_text);
    ImGui::SameLine(0, 6);
    if (theme::icon_button(gui, glyph(U'\uE43E'), "Open image\u2026", 30, true).clicked) requests.open_dialog = true;
    ImGui::SameLine();
    if (theme::icon_button(gui, glyph(U'\uE14F'), "New from clipboard", 30, true).clicked)
        requests.new_from_clipboard = true;
    ImGui::SameLine();
    if (theme::icon_button(gui, glyph(U'\uE2C8'), "Show library folder", 30, true).clicked)
        requests.show_library_folder = true;
}

void filter_row(shell::Gui& gui, LibraryState& state, const LibraryFrame& frame, float right_edge,
                LibraryRequests& requests) {
    const float top = ImGui::GetCursorScreenPos().y;
    ImFont* heading = gui.fonts().font(theme::kMedium, 14);
    // Takes 1.2 times the font size as the line height: (34 - 16.8) / 2 puts the heading 8.6
    // points below the top.
    ImGui::SetCursorScreenPos(ImVec2(ImGui::GetCursorScreenPos().x, top + (kRowHeight - 14 * 1.2f) / 2));
    label(heading, 14, theme::TEXT, "Library");
    ImGui::SameLine(0, 6);
    ImGui::SetCursorScreenPos(ImVec2(ImGui::GetCursorScreenPos().x, top + (kRowHeight - border::kSegmentHeight) / 2));
    // Counted over the whole listing, so typing in the search box does not change these numbers.
    const library::TabCounts& counts = state.counts;
    border::segmented_control(gui, state.tab,
                              {std::pair{LibraryTab::All, fmt::format("All {}", counts.all)},
                               std::pair{LibraryTab::Images, fmt::format("Images {}", counts.images)},
                               std::pair{LibraryTab::Videos, fmt::format("Videos {}", counts.videos)},
                               std::pair{LibraryTab::Guides, fmt::format("Guides {}", counts.guides)}});
    ImGui::SameLine(0, 12);
    ImGui::SetCursorScreenPos(ImVec2(ImGui::GetCursorScreenPos().x, top));
    // Read once, so the id and the toolbar drawn agree even if a button empties the selection
    // meanwhile. Each toolbar has its own id because right_aligned remembers a width per id, and
    // the two differ in width.
    const bool selecting = !state.selection.paths.empty();
    right_aligned(gui, shell::Id(selecting ? "library-toolbar-selection" : "library-toolbar"), right_edge, [&] {
        if (selecting) {
            selection_toolbar(gui, state, frame, requests);
        } else {
            normal_toolbar(gui, state, requests);
        }
    });
    // Returns to the left content edge just below the row, whatever heights the items above had.
    ImGui::SetCursorScreenPos(ImVec2(ImGui::GetWindowPos().x + ImGui::GetWindowContentRegionMin().x, top + kRowHeight));
}

// Ctrl+C for the selection while no text field has the keyboard. The press
// is taken out of the frame's input: the open editor, which reads its keys
// later in the frame, would otherwise copy its picture over the selection.
bool copy_shortcut_pressed(const LibraryState& state) {
    // These tests come before the key is taken, so a press that is not meant for the selection
    // stays available to others. The same goes for a plain C, as the Ctrl test fails first.
    if (state.selection.paths.empty() || ImGui::GetIO().WantTextInput || ImGui::IsAnyItemActive()) return false;
    return shell::modifiers().ctrl && shell::take_key_press(shell::Key::C);
}

}  // namespace

// Filtering has to come first: pruning needs the new list, and the copyable items are then picked
// from the pruned selection.
LibraryFrame prepare_library_frame(LibraryState& state) {
    const std::vector<library::LibraryItem>& listed = listed_items(state);
    library::keep_listed_only(state.selection.paths, listed);
    return {listed, library::items_in_set_except_guides(listed, state.selection.paths)};
}

// Expects the size of the whole listing, not of the filtered one: 12 captures that the search all
// hides give "Nothing matches".
const char* library_empty_text(std::size_t listing_size) {
    return listing_size == 0 ? "Your captures will appear here" : "Nothing matches";
}

namespace {

// What a frame's edits change; another frame shows the result at once.
auto visible_state(const LibraryState& state) {
    // The tuple holds copies, not references; otherwise the snapshot taken before drawing would
    // change along with the state and never differ.
    return std::tuple(state.tab, state.search_text, state.selection.paths.size(), state.selection.anchor);
}

LibraryRequests draw_library_panel(shell::Gui& gui, LibraryState& state, const std::optional<fs::path>& open_path) {
    LibraryRequests requests;

    // Comes before the shortcut, so that a selection whose items have all been hidden no longer
    // answers Ctrl+C.
    const LibraryFrame frame = prepare_library_frame(state);
    requests.copy_requested = copy_shortcut_pressed(state);
    // Taken before Escape and the toolbar can edit the selection, so a copy in this frame covers
    // what was selected when it began.
    requests.copyable = frame.copyable;
    // Escape clears the selection wherever the pointer is.
    if (!state.selection.paths.empty() && shell::key_pressed(shell::Key::Escape)) state.selection.paths.clear();

    const float right_edge = ImGui::GetWindowPos().x + ImGui::GetWindowContentRegionMax().x;
    // Without vertical spacing, the 8-point spacer below is the whole gap between the row and the
    // tiles.
    ImGui::PushStyleVar(ImGuiStyleVar_ItemSpacing, ImVec2(ImGui::GetStyle().ItemSpacing.x, 0));
    filter_row(gui, state, frame, right_edge, requests);
    ImGui::Dummy(ImVec2(0, 8));
    ImGui::PopStyleVar();

    if (frame.listed.empty()) {
        ImGui::Dummy(ImVec2(0, 30));
        const char* text = library_empty_text(state.items.size());
        const float width = ImGui::CalcTextSize(text).x;
        // Adds half the free width: 200 points of text in 800 start 300 points in.
        ImGui::SetCursorPosX(ImGui::GetCursorPosX() + (ImGui::GetContentRegionAvail().x - width) / 2);
        ImGui::PushStyleColor(ImGuiCol_Text, theme::TEXT_FAINT.vec4());
        ImGui::TextUnformatted(text);
        ImGui::PopStyleColor();
        return requests;
    }
    // A thin sideways scroll bar under the tiles; the row never scrolls up and down.
    constexpr float kScrollbar = 4;
    ImGui::PushStyleVar(ImGuiStyleVar_ScrollbarSize, kScrollbar);
    const float row_height = ImGui::GetContentRegionAvail().y;
    // Content and scroll bar together fill the height exactly: a 100-point row leaves 96 for the
    // tiles. Zero width lets the tiles decide how far the row extends.
    ImGui::SetNextWindowContentSize(ImVec2(0, std::max(0.0f, row_height - kScrollbar)));
    // One wheel notch moves this child by 3 * (156 + 12) / 2 = 252 points, one and a half tiles.
    ImGui::BeginChild("##library-row", ImVec2(0, row_height), false, ImGuiWindowFlags_HorizontalScrollbar);
    ImGui::PopStyleVar();
    // The wheel scrolls the row sideways.
    if (ImGui::IsWindowHovered() && ImGui::GetIO().MouseWheel != 0 && ImGui::GetIO().MouseWheelH == 0)
        ImGui::SetScrollX(ImGui::GetScrollX() - ImGui::GetIO().MouseWheel * 3 * (kTileWidth + kTileGap) / 2);
    ui_library_grid(gui, state, frame, open_path, requests);
    ImGui::EndChild();
    return requests;
}

}  // namespace

LibraryRequests ui_library_panel(shell::Gui& gui, LibraryState& state, const std::optional<fs::path>& open_path) {
    // Has to precede drawing, which also prunes the selection; a letter typed in the search box
    // then makes the two snapshots differ.
    const auto before = visible_state(state);
    LibraryRequests requests = draw_library_panel(gui, state, open_path);
    // The strip filters and marks before it draws its controls: show their edits.
    if (visible_state(state) != before) gui.request_repaint();
    return requests;
}

}  // namespace kivo::main_window
