#pragma once
// The steps list's rules that need no frame: the thumbnail box, the rows'
// places (kept between frames), where a dragged row lands, the caption a row
// shows, and its menu.

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "guide/editor/guide_editor.hpp"

namespace kivo::guide::editor {

// Height in points of a row's thumbnail box for a w × h picture in a list
// `list_width` wide: the picture's proportions, kept between 60 and 150.
float thumbnail_box_height(std::uint32_t w, std::uint32_t h, float list_width);

inline constexpr float kRowGap = 8;     // between two rows
inline constexpr float kRowExtra = 44;  // under the thumbnail box: the action's icon and the caption
// A step's row in a list `list_width` wide: its thumbnail box and what is under it.
float row_height(const GuideStep& step, float list_width);

// The rows of these heights stacked down from `top`, `gap` apart.
std::vector<RowSpan> stack_rows(std::span<const float> heights, float top, float gap);
// The editor's steps as rows of a list `width` wide, from the list's top:
// kept from the frame before unless the steps or the width changed since.
std::span<const RowSpan> step_rows(GuideEditor& editor, float width);
// The rows [first, last) that reach into the view from `view_top` to
// `view_bottom`; found by halving, so a list of any length costs a frame the
// rows in view.
struct RowRange {
    std::size_t first = 0, last = 0;
};
RowRange rows_in_view(std::span<const RowSpan> rows, float view_top, float view_bottom);

struct ReorderTarget {
    std::size_t slot = 0;  // k: where the line goes; equal to `from` shows no line
    std::size_t to = 0;    // the index the step lands at
};
// The first row whose middle lies below the pointer, counted without the
// dragged row itself.
ReorderTarget reorder_target(std::span<const RowSpan> rows, float pointer_y, std::size_t from);
// Where the drop line goes for `target`; none when the step would stay.
std::optional<float> drop_line_y(std::span<const RowSpan> rows, std::size_t from, const ReorderTarget& target);
// The same, only while the line lies in the list's visible part: a target row
// scrolled out of view shows no line (drawn at its place, it would land on
// whatever lies beyond the list).
std::optional<float> visible_drop_line_y(std::span<const RowSpan> rows, std::size_t from,
                                         const ReorderTarget& target, float view_top, float view_bottom);

// While a row is dragged near an edge of the list (or past it), the list
// scrolls that way, faster the closer the pointer is to the edge: the points
// to scroll by after `seconds` (negative: up).
inline constexpr float kDragScrollBand = 32;    // points inside each edge
inline constexpr float kDragScrollSpeed = 900;  // points a second at the edge and beyond
float drag_scroll_by(float pointer_y, float view_top, float view_bottom, float seconds);

// The step's caption, or its action's when the caption is blank; first line only.
std::string caption_line(const GuideStep& step);
// A caption cut to what fits one line of `width` points: the first n - 1
// characters and "…", with n from the width.
std::string shortened_caption(std::string_view caption, float width);

enum class MenuChoice : std::uint8_t { MoveUp = 0, MoveDown = 1, Duplicate = 2, Delete = 3 };
inline constexpr MenuChoice kMenuChoices[] = {MenuChoice::MoveUp, MenuChoice::MoveDown, MenuChoice::Duplicate,
                                              MenuChoice::Delete};
std::string_view menu_label(MenuChoice choice);
bool menu_enabled(MenuChoice choice, std::size_t row, std::size_t count);
// Runs a menu choice on row `row`; a deletion's notice is returned.
PanelOutcome apply_menu_choice(GuideEditor& editor, std::size_t row, MenuChoice choice);

// A click on a row: it becomes the selection.
void select_step(GuideEditor& editor, std::size_t index);

}  // namespace kivo::guide::editor
