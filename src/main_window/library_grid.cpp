/*
 * Draws the library as one sideways row, laying out only the tiles that meet the view. For each of
 * them tile() reads the pointer, paints the picture or a placeholder with its marks, and turns
 * clicks and menu choices into entries in LibraryRequests; opening, copying and deleting are left
 * to whoever reads those. LibraryState carries what outlasts a frame: the selection, the preview
 * textures, the previews already asked for and the tile to reveal.
 */
#include "main_window/library_grid.hpp"

#include <algorithm>
#include <cmath>
#include <string>
#include <utility>

#include <fmt/format.h>
#include <imgui.h>

#include "core/utf8.hpp"
#include "main_window/capture_modes.hpp"
#include "main_window/look.hpp"
#include "shell/gui.hpp"
#include "shell/input.hpp"
#include "theme/fonts_setup.hpp"
#include "theme/gradient_rect.hpp"
#include "theme/popups.hpp"
#include "theme/widgets.hpp"

namespace kivo::main_window {

namespace fs = std::filesystem;
using library::ItemKind;
using library::LibraryItem;

namespace {

constexpr float kRadius = 10;
// From one tile's left edge to the next: tile i starts at i * kStep from the row's origin.
constexpr float kStep = kTileWidth + kTileGap;

// How one tile looks in this frame. Selected and current are independent: the open file need not
// be in the selection, and both can hold at once.
struct Tile {
    ImVec2 min, max;
    bool selected = false;
    bool current = false;
    float hover = 0;
};

// Runs on every frame a tile lacks an up-to-date preview. emplace() reports an insertion only when
// the entry is new, so a tile waiting for its picture does not queue the same request again and
// again.
void ask_for_preview(LibraryState& state, const LibraryItem& item, LibraryRequests& requests) {
    if (state.thumbnails_requested.emplace(item.path, item.modified).second)
        requests.previews.push_back({item.path, item.modified});
}

// The texture scaled to cover the tile, centred: the overflowing side is cut
// equally at both ends.
void paint_preview(ImDrawList* painter, const Tile& tile, const shell::TextureHandle& texture) {
    const ImVec2 size = texture.size();
    // Guards the divisions below against a texture without a size.
    if (size.x <= 0 || size.y <= 0) return;
    // The larger scale covers the tile on both axes; u and v are half the visible share of the
    // texture. A picture twice as wide for its height as the tile is scaled by height, so u = 1/4
    // and v = 1/2: it shows from 0.25 to 0.75 across and in full from top to bottom.
    const float s = std::max(kTileWidth / size.x, kTileHeight / size.y);
    const float u = kTileWidth / (size.x * s) / 2, v = kTileHeight / (size.y * s) / 2;
    painter->AddImageRounded(texture.id(), tile.min, tile.max, ImVec2(0.5f - u, 0.5f - v), ImVec2(0.5f + u, 0.5f + v),
                             IM_COL32_WHITE, kRadius);
}

void paint_placeholder(shell::Gui& gui, ImDrawList* painter, const Tile& tile, ItemKind kind) {
    // Gets no icon here, because paint_video_marks() puts its own in the same place.
    if (kind == ItemKind::Video) {
        theme::paint_gradient_rect(gui, painter, tile.min, tile.max, std::uint8_t(kRadius), IM_COL32(255, 255, 255, 60));
        return;
    }
    const ImVec2 centre((tile.min.x + tile.max.x) / 2, (tile.min.y + tile.max.y) / 2);
    text_centred(painter, gui.fonts().font(theme::kIcons, 26), 26, centre, theme::TEXT_FAINT.u32(),
                 glyph(kind == ItemKind::Guide ? U'\uE762' : U'\uE3F4'));
}

void paint_video_marks(shell::Gui& gui, ImDrawList* painter, const Tile& tile, const LibraryItem& item) {
    const ImVec2 centre((tile.min.x + tile.max.x) / 2, (tile.min.y + tile.max.y) / 2);
    painter->AddCircleFilled(centre, 20, IM_COL32(0, 0, 0, 120), 32);
    text_centred(painter, gui.fonts().font(theme::kIcons, 26), 26, centre, IM_COL32_WHITE, glyph(U'\uE037'));
    const ImVec2 bmin(tile.min.x + 8, tile.min.y + 8), bmax(tile.min.x + 44, tile.min.y + 26);
    painter->AddRectFilled(bmin, bmax, IM_COL32(0, 0, 0, 150), 5);
    text_centred(painter, gui.fonts().font(theme::kMedium, 10), 10, ImVec2((bmin.x + bmax.x) / 2, (bmin.y + bmax.y) / 2),
                 IM_COL32_WHITE, extension_badge(item.name));
}

void paint_guide_badge(shell::Gui& gui, ImDrawList* painter, const Tile& tile) {
    const ImVec2 bmin(tile.min.x + 8, tile.min.y + 8), bmax(tile.min.x + 66, tile.min.y + 26);
    theme::paint_gradient_rect(gui, painter, bmin, bmax, 5, IM_COL32_WHITE);
    const ImVec2 c((bmin.x + bmax.x) / 2, (bmin.y + bmax.y) / 2);
    text_centred(painter, gui.fonts().font(theme::kIcons, 12), 12, ImVec2(c.x - 14, c.y), IM_COL32_WHITE,
                 glyph(U'\uE762'));
    text_centred(painter, gui.fonts().font(theme::kMedium, 10), 10, ImVec2(c.x + 8, c.y), IM_COL32_WHITE, "GUIDE");
}

void paint_marks(shell::Gui& gui, ImDrawList* painter, const Tile& tile) {
    if (tile.selected) {
        // Painted after the picture, so the see-through accent tints it.
        painter->AddRectFilled(tile.min, tile.max, theme::ACCENT.u32(46.0f / 255), kRadius);
    }
    if (tile.selected || tile.current) {
        // 2.5 points wide, just outside the edge.
        painter->AddRect(ImVec2(tile.min.x - 1.25f, tile.min.y - 1.25f), ImVec2(tile.max.x + 1.25f, tile.max.y + 1.25f),
                         theme::ACCENT.u32(), kRadius + 1.25f, 0, 2.5f);
    } else {
        // Half a point inside the edge, so that the 1-point line stays within the tile.
        const theme::Rgb outline = theme::mix(theme::BORDER, theme::BORDER_STRONG, tile.hover);
        painter->AddRect(ImVec2(tile.min.x + 0.5f, tile.min.y + 0.5f), ImVec2(tile.max.x - 0.5f, tile.max.y - 0.5f),
                         outline.u32(), kRadius, 0, 1);
    }
    if (tile.selected) {
        // The bottom left corner is free: the video and guide badges take the top left, the delete
        // button the top right.
        const ImVec2 c(tile.min.x + 18, tile.max.y - 18);
        painter->AddCircleFilled(c, 11, theme::ACCENT.u32(), 24);
        painter->AddCircle(c, 11, IM_COL32_WHITE, 24, 1.5f);
        text_centred(painter, gui.fonts().font(theme::kIcons, 15), 15, c, IM_COL32_WHITE, glyph(U'\uE5CA'));
    }
}

// The delete button's look; it was laid out before the tile so that it wins the pointer.
void paint_delete_button(shell::Gui& gui, ImDrawList* painter, ImVec2 c, bool hovered) {
    painter->AddCircleFilled(ImVec2(c.x, c.y + 2), 15, IM_COL32(0, 0, 0, 90), 32);
    painter->AddCircleFilled(c, 14, hovered ? IM_COL32(255, 110, 126, 255) : theme::DANGER.u32(), 32);
    painter->AddCircle(c, 14, IM_COL32(255, 255, 255, 230), 32, 1.5f);
    text_centred(painter, gui.fonts().font(theme::kIcons, 17), 17, c, IM_COL32_WHITE, glyph(U'\uE92E'));
}

// Fills the open context menu. Opening and showing in the folder concern the clicked item alone;
// with `several` set, copying and deleting turn to the selection and only raise a flag, since the
// reader of the requests can find the selected paths in the state.
void item_menu(const LibraryItem& item, bool several, const LibraryState& state, const LibraryFrame& frame,
               LibraryRequests& requests) {
    // Gives the menu a least width of 180 points.
    ImGui::Dummy(ImVec2(180, 0));
    if (ImGui::MenuItem("Open")) requests.item_to_open = item;
    if (item.kind == ItemKind::Guide) {
        if (ImGui::MenuItem("Open in browser")) requests.open_with_default_app = item.path;
    } else if (ImGui::MenuItem("Open with default app")) {
        requests.open_with_default_app = item.path;
    }
    if (ImGui::MenuItem("Show in folder")) requests.show_in_folder = item.path;
    // The number is that of the copyable items, which may differ from the number selected. When
    // none is copyable, the branch below still offers "Copy" for the clicked item if it is an
    // image.
    if (several && !frame.copyable.empty()) {
        if (ImGui::MenuItem(fmt::format("Copy {} selected", frame.copyable.size()).c_str()))
            requests.copy_requested = true;
    } else if (item.kind == ItemKind::Image && ImGui::MenuItem("Copy")) {
        requests.copy_picture = item.path;
    }
    ImGui::Separator();
    ImGui::PushStyleColor(ImGuiCol_Text, theme::DANGER.vec4());
    if (!several) {
        if (ImGui::MenuItem("Delete")) requests.item_to_delete = item;
    } else if (ImGui::MenuItem(fmt::format("Delete {} selected", state.selection.paths.size()).c_str())) {
        requests.delete_requested = true;
    }
    ImGui::PopStyleColor();
}

// Handles and paints one tile. Input comes first, because the hover state found there decides what
// is painted; the requests and the menu follow.
void tile(shell::Gui& gui, LibraryState& state, const LibraryFrame& frame, std::size_t index, ImVec2 at,
          const std::optional<fs::path>& open_path, LibraryRequests& requests) {
    const LibraryItem& item = frame.listed[index];
    Tile t;
    t.min = at;
    t.max = ImVec2(at.x + kTileWidth, at.y + kTileHeight);
    t.current = open_path && *open_path == item.path;
    t.selected = state.selection.paths.contains(item.path);
    // IDs come from the path and not from the index, so an open menu stays with its item when the
    // list shifts.
    ImGui::PushID(item.path.c_str());

    const auto pointer = shell::pointer_position();
    ImDrawList* painter = ImGui::GetWindowDrawList();
    const ImVec2 clip_min = painter->GetClipRectMin(), clip_max = painter->GetClipRectMax();
    const auto inside = [](ImVec2 p, ImVec2 a, ImVec2 b) { return p.x >= a.x && p.y >= a.y && p.x <= b.x && p.y <= b.y; };
    // Tests the rectangle and not the ImGui item: over the delete button the tile's item is not
    // hovered, and the button, which exists only while this holds, would vanish under the pointer.
    // The clip test leaves out the part of a tile scrolled out of view.
    const bool over = pointer && ImGui::IsWindowHovered(ImGuiHoveredFlags_AllowWhenBlockedByActiveItem) &&
                      inside(*pointer, t.min, t.max) && inside(*pointer, clip_min, clip_max);
    t.hover = over ? 1.0f : 0.0f;

    // The delete button first, so that it takes the pointer from the tile.
    const ImVec2 delete_centre(t.max.x - 18, t.min.y + 18);
    bool delete_hovered = false, delete_clicked = false;
    if (over) {
        ImGui::SetCursorScreenPos(ImVec2(delete_centre.x - 14, delete_centre.y - 14));
        delete_clicked = ImGui::InvisibleButton("delete", ImVec2(28, 28));
        delete_hovered = ImGui::IsItemHovered();
        if (delete_hovered) ImGui::SetMouseCursor(ImGuiMouseCursor_Hand);
    }
    ImGui::SetCursorScreenPos(t.min);
    const bool clicked = ImGui::InvisibleButton("tile", ImVec2(kTileWidth, kTileHeight));
    if (ImGui::IsItemHovered()) t.hover = 1.0f;
    if (ImGui::IsItemClicked(ImGuiMouseButton_Right)) ImGui::OpenPopup("tile-menu");

    painter->AddRectFilled(t.min, t.max, kFieldFill.u32(), kRadius);
    const auto found = state.thumbnail_textures.find(item.path);
    if (found != state.thumbnail_textures.end() && found->second.texture.valid()) {
        // The file has changed since this texture was made. The old picture stays up while a new
        // one is asked for, so the tile does not fall back to the placeholder.
        if (found->second.modified != item.modified) ask_for_preview(state, item, requests);
        paint_preview(painter, t, found->second.texture);
    } else {
        ask_for_preview(state, item, requests);
        paint_placeholder(gui, painter, t, item.kind);
    }
    if (item.kind == ItemKind::Video) paint_video_marks(gui, painter, t, item);
    if (item.kind == ItemKind::Guide) paint_guide_badge(gui, painter, t);
    paint_marks(gui, painter, t);
    // Painted last to lie on top, though laid out first: the order of layout decides who gets the
    // pointer, the order of painting what is seen.
    if (over) paint_delete_button(gui, painter, delete_centre, delete_hovered);

    if (delete_clicked) {
        // Names this tile's item only, even when it is part of a larger selection.
        requests.item_to_delete = item;
    } else if (clicked) {
        const shell::Modifiers mods = shell::modifiers();
        // Works on the selection with the modifiers held, and returns an item only when the click
        // is to open one.
        auto open = library::click_tile(state.selection, frame.listed, index, {.ctrl = mods.ctrl, .shift = mods.shift},
                                        open_path);
        if (open) requests.item_to_open = std::move(*open);
    }
    // The menu speaks for the selection only if this tile belongs to it. With three tiles
    // selected, a right-click on a fourth gives false, and its "Delete" concerns that one tile.
    const bool several = t.selected && state.selection.paths.size() >= 2;
    // Has to come before PopID(): the popup was opened under this tile's ID and is found only
    // there.
    if (theme::begin_popup("tile-menu")) {
        item_menu(item, several, state, frame, requests);
        ImGui::EndPopup();
    }
    ImGui::PopID();
}

// Scrolls the row so that the tile asked for shows whole; once, and only a tile
// listed under the current tab and search. A capture whose file is still being
// written is not in the library yet: it is waited for.
void reveal_asked_tile(shell::Gui& gui, LibraryState& state, const LibraryFrame& frame, float scroll, float view) {
    // Takes the wish out of the state, so it is acted on once; it is put back only while the
    // library does not know the path. An item that is known but hidden by the tab or search drops
    // it.
    const auto asked = std::exchange(state.reveal, std::nullopt);
    if (!asked) return;
    const auto found = std::ranges::find(frame.listed, *asked, &LibraryItem::path);
    if (found == frame.listed.end()) {
        if (std::ranges::find(state.items, *asked, &LibraryItem::path) == state.items.end()) state.reveal = asked;
        return;
    }
    const float left = float(found - frame.listed.begin()) * kStep, right = left + kTileWidth;
    // Already whole in view, so the row stays where the user left it.
    if (left >= scroll && right <= scroll + view) return;
    // The new scroll takes effect in the next frame.
    ImGui::SetScrollX(left < scroll ? left : right - view);
    // Without this the new position could wait for the next input to be drawn.
    gui.request_repaint();
}

}  // namespace

std::string extension_badge(std::string_view name) {
    // Only the last dot counts: "a.tar.gz" gives "GZ". A leading dot marks a hidden file, so
    // ".profile" gives "", and ".." needs its own test because its last dot is at 1.
    const std::size_t dot = name.rfind('.');
    if (dot == std::string_view::npos || dot == 0 || name == "..") return "";
    return theme::to_upper(utf8_lossy(name.substr(dot + 1)));
}

// Must run inside the scrolling area, whose scroll position and width decide which tiles exist in
// this frame.
void ui_library_grid(shell::Gui& gui, LibraryState& state, const LibraryFrame& frame,
                     const std::optional<fs::path>& open_path, LibraryRequests& requests) {
    const std::size_t count = frame.listed.size();
    const ImVec2 origin = ImGui::GetCursorScreenPos();
    const float scroll = ImGui::GetScrollX();
    const float view = ImGui::GetWindowContentRegionMax().x - ImGui::GetWindowContentRegionMin().x;
    // Tiles are laid out and painted only where the view is; the rest of the row is room.
    state.row_scroll = scroll;
    state.row_view = view;
    reveal_asked_tile(gui, state, frame, scroll, view);
    // Clamped at 0 before the cast, as a negative float has no std::size_t value. Were a step 200,
    // a scroll of 450 and a view of 1000 would give tiles 2 to 7, those cut at the edges included.
    const auto first = std::size_t(std::max(0.0f, std::floor(scroll / kStep)));
    // For an empty list count - 1 wraps round to the largest value, so the loop's own test of i <
    // count is what keeps it from running.
    const auto last = std::min(count - 1, std::size_t(std::max(0.0f, std::floor((scroll + view) / kStep))));
    for (std::size_t i = first; i <= last && i < count; ++i)
        tile(gui, state, frame, i, ImVec2(origin.x + float(i) * kStep, origin.y), open_path, requests);
    ImGui::SetCursorScreenPos(origin);
    // One item as wide as the whole row gives the area its full scroll range, though few tiles
    // were laid out. The last tile has no gap after it, hence the one taken off.
    ImGui::Dummy(ImVec2(float(count) * kStep - kTileGap, kTileHeight));
    // Gets the range just drawn, so distance is measured from the tiles now in view.
    release_far_previews(state, frame.listed, first, last);
}

}  // namespace kivo::main_window
