/*
 * Searches remembered texts from the latest used on; a miss measures, then may push out the one
 * longest unused.
 */
#include "editor/render/text/measure_memo.hpp"

#include <algorithm>

namespace kivo::editor::render {

TextExtent MeasureMemo::operator()(std::string_view text, float size) {
    const auto same = [&](const Entry& e) { return e.size == size && e.text == text; };
    if (const auto it = std::ranges::find_if(entries_, same); it != entries_.end()) {
        // A hit on C in A, B, C leaves C, A, B.
        std::rotate(entries_.begin(), it, std::next(it));
        return entries_.front().extent;
    }
    const TextExtent extent = measure_(text, size);
    entries_.push_front(Entry{std::string(text), size, extent});
    // At capacity 0 this drops the entry just added, so `extent` is returned, not front().
    if (entries_.size() > capacity_) entries_.pop_back();
    return extent;
}

}  // namespace kivo::editor::render
