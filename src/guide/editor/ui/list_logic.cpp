/*
 * Works out the steps list's geometry and carries out its row commands. Row heights come from each
 * screenshot's proportions and are stacked into spans that the editor keeps; finding the rows in
 * view, the place a dragged row lands and the drop line all work on such spans, and rely on them
 * running top to bottom. A drag goes from pointer position to ReorderTarget to line position, all
 * in the spans' own coordinates. The menu and selection functions are the ones that act on the
 * editor's steps.
 */
#include "guide/editor/ui/list_logic.hpp"

#include <algorithm>
#include <cmath>


namespace kivo::guide::editor {

namespace {

constexpr float kMinThumbnail = 60;
constexpr float kMaxThumbnail = 150;
constexpr float kThumbnailInset = 16;  // 8 points each side of the box
// Average width of a caption character: how many fit a row when cutting.
constexpr float kCaptionCharWidth = 6.8f;

bool blank(std::string_view text) {
    // The range from tab to carriage return also holds line feed, vertical tab and form feed.
    // Empty text counts as blank.
    return std::all_of(text.begin(), text.end(), [](char c) { return c == ' ' || (c >= '\t' && c <= '\r'); });
}

std::size_t char_count(std::string_view text) {
    // Counts every byte except UTF-8 continuation bytes (10xxxxxx), so a character of several
    // bytes counts once.
    return std::size_t(std::count_if(text.begin(), text.end(), [](char c) { return (c & 0xC0) != 0x80; }));
}

}  // namespace

float thumbnail_box_height(std::uint32_t w, std::uint32_t h, float list_width) {
    // A 1920 × 1080 picture in a list 216 wide gives 1080 * 200 / 1920 = 112.5. A width of zero is
    // taken as 1 to avoid dividing by zero.
    const float t = float(h) * (list_width - kThumbnailInset) / float(std::max(w, 1u));
    return std::clamp(t, kMinThumbnail, kMaxThumbnail);
}

std::vector<RowSpan> stack_rows(std::span<const float> heights, float top, float gap) {
    std::vector<RowSpan> rows;
    rows.reserve(heights.size());
    for (float h : heights) {
        // Heights 100 and 50 from 0 with a gap of 8 give 0..100 and 108..158.
        rows.push_back({top, top + h});
        top += h + gap;
    }
    return rows;
}

float row_height(const GuideStep& step, float list_width) {
    return thumbnail_box_height(step.shot->width, step.shot->height, list_width) + kRowExtra;
}

std::span<const RowSpan> step_rows(GuideEditor& editor, float width) {
    StepRows& rows = editor.step_rows;
    const auto& steps = editor.doc.steps;
    // The kept rows are reused only if the step count, the change counter and the width all match.
    // The span returned points into the editor's storage, so it must not be held across a later
    // call that rebuilds the rows.
    if (rows.spans.size() == steps.size() && rows.steps_changes == editor.steps_changes && rows.width == width)
        return rows.spans;
    std::vector<float> heights;
    heights.reserve(steps.size());
    for (const GuideStep& step : steps) heights.push_back(row_height(step, width));
    rows = {editor.steps_changes, width, stack_rows(heights, 0, kRowGap)};
    return rows.spans;
}

RowRange rows_in_view(std::span<const RowSpan> rows, float view_top, float view_bottom) {
    // A row that only touches an edge of the view still counts. The second search starts at
    // `first`, so the range can be empty but never reversed.
    const auto first = std::partition_point(rows.begin(), rows.end(), [&](const RowSpan& r) { return r.bottom < view_top; });
    const auto last = std::partition_point(first, rows.end(), [&](const RowSpan& r) { return r.top <= view_bottom; });
    return {std::size_t(first - rows.begin()), std::size_t(last - rows.begin())};
}

ReorderTarget reorder_target(std::span<const RowSpan> rows, float pointer_y, std::size_t from) {
    // Rows lie top to bottom: halving finds it in a list of any length.
    const auto below = std::partition_point(rows.begin(), rows.end(),
                                            [&](const RowSpan& r) { return (r.top + r.bottom) / 2 <= pointer_y; });
    // With rows 0..100, 108..208 and 216..316, `from` 0 and the pointer at 170, two middles (50
    // and 158) are passed. One of them is the dragged row's own, so the slot is 1.
    std::size_t k = std::size_t(below - rows.begin());
    if (from < k) --k;
    const std::size_t last = rows.empty() ? 0 : rows.size() - 1;
    return {k, std::min(k, last)};
}

std::optional<float> drop_line_y(std::span<const RowSpan> rows, std::size_t from, const ReorderTarget& target) {
    const std::size_t k = target.slot;
    if (k == from || rows.empty()) return std::nullopt;
    if (k < from) return rows[k].top - 4;
    // The slot leaves out the dragged row, so on the way down the line belongs above row k + 1.
    // Four points up is the middle of the 8-point gap.
    if (k + 1 < rows.size()) return rows[k + 1].top - 4;
    return rows.back().bottom + 4;
}

std::string caption_line(const GuideStep& step) {
    std::string text = blank(step.title) ? caption(step.action) : step.title;
    if (const std::size_t lf = text.find('\n'); lf != std::string::npos) {
        text.resize(lf);
        if (!text.empty() && text.back() == '\r') text.pop_back();
    }
    return text;
}

std::string shortened_caption(std::string_view caption_text, float width) {
    // A width of 100 gives 14 characters. Zero or negative widths become 0, since a negative float
    // must not be converted to an unsigned size.
    const float fit = std::floor(width / kCaptionCharWidth);
    const std::size_t n = fit > 0 ? std::size_t(fit) : 0;
    if (char_count(caption_text) <= n) return std::string(caption_text);
    if (n == 0) return "\u2026";
    return ellipsize(caption_text, n);
}

std::string_view menu_label(MenuChoice choice) {
    switch (choice) {
        case MenuChoice::MoveUp: return "Move up";
        case MenuChoice::MoveDown: return "Move down";
        case MenuChoice::Duplicate: return "Duplicate";
        case MenuChoice::Delete: return "Delete";
    }
    return {};
}

bool menu_enabled(MenuChoice choice, std::size_t row, std::size_t count) {
    switch (choice) {
        case MenuChoice::MoveUp: return row > 0;
        case MenuChoice::MoveDown: return row + 1 < count;
        case MenuChoice::Duplicate: return true;
        case MenuChoice::Delete: return count >= 2;
    }
    return false;
}

PanelOutcome apply_menu_choice(GuideEditor& editor, std::size_t row, MenuChoice choice) {
    switch (choice) {
        // Row 0 aims at itself, because 0 - 1 would wrap to a huge index.
        case MenuChoice::MoveUp: editor.move_step(row, row > 0 ? row - 1 : 0); break;
        case MenuChoice::MoveDown: editor.move_step(row, row + 1); break;
        case MenuChoice::Duplicate: editor.duplicate_step(row); break;
        case MenuChoice::Delete: return editor.delete_step(row);
    }
    return {};
}

void select_step(GuideEditor& editor, std::size_t index) {
    // Needs at least one step: with none, size() - 1 wraps and the limit is lost.
    editor.selected = std::min(index, editor.doc.steps.size() - 1);
    editor.scroll_to_selection = true;
    editor.snapshot_field.reset();
}

std::optional<float> visible_drop_line_y(std::span<const RowSpan> rows, std::size_t from,
                                         const ReorderTarget& target, float view_top, float view_bottom) {
    // The lines before the first row and after the last sit in the gap
    // beside them, just outside an unscrolled list: those are drawn at its edge.
    constexpr float kGap = 6, kHalfLine = 1.5f;
    const auto y = drop_line_y(rows, from, target);
    // A line at -4, above the first row of a view starting at 0, passes the 6-point allowance and
    // is drawn at 1.5. The inner max keeps the clamp's bounds in order when the view is under 3
    // points high.
    if (!y || *y < view_top - kGap || *y > view_bottom + kGap) return std::nullopt;
    return std::clamp(*y, view_top + kHalfLine, std::max(view_top + kHalfLine, view_bottom - kHalfLine));
}

float drag_scroll_by(float pointer_y, float view_top, float view_bottom, float seconds) {
    // At most half the view, so the top and bottom bands never overlap in a short list.
    const float band = std::min(kDragScrollBand, std::max(0.0f, (view_bottom - view_top) / 2));
    if (band <= 0) return 0;
    float depth = 0;  // 0 at the band's inner edge, 1 at the list's edge and beyond
    if (pointer_y < view_top + band) depth = -std::min(1.0f, (view_top + band - pointer_y) / band);
    else if (pointer_y > view_bottom - band) depth = std::min(1.0f, (pointer_y - (view_bottom - band)) / band);
    // In a view 0..400 with the pointer at 24, the depth is -(32 - 24) / 32 = -0.25, which scrolls
    // up at 225 points a second. Scaling by the elapsed time makes the speed independent of the
    // frame rate.
    return depth * kDragScrollSpeed * std::max(0.0f, seconds);
}

}  // namespace kivo::guide::editor
