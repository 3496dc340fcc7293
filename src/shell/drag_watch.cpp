/*
 * Tracks at most one drag and whether it offers files. An Enter starts it; a long type list leaves
 * the answer open until the caller, told by type_list_wanted, hands the list to type_list_read.
 * Leave, Drop or source_gone ends it.
 */
#include "shell/drag_watch.hpp"

#include <algorithm>

namespace kivo::shell {

void DragWatch::note(const Message& m) {
    using Kind = Message::Kind;
    switch (m.kind) {
        case Kind::Enter: {
            Drag drag{m.source, std::nullopt};
            if (!m.more_types) drag.files = offers_files(m.types);
            // A new Enter replaces a drag that never ended.
            drag_ = drag;
            return;
        }
        case Kind::Position: return;
        case Kind::Leave:
        case Kind::Drop: source_gone(m.source); return;
    }
}

std::optional<unsigned long> DragWatch::type_list_wanted() const {
    if (drag_ && !drag_->files) return drag_->source;
    return std::nullopt;
}

void DragWatch::type_list_read(unsigned long source, std::span<const unsigned long> types) {
    // A list read late, after another source entered, is ignored.
    if (drag_ && drag_->source == source) drag_->files = offers_files(types);
}

std::optional<unsigned long> DragWatch::source() const {
    if (drag_) return drag_->source;
    return std::nullopt;
}

void DragWatch::source_gone(unsigned long source) {
    if (drag_ && drag_->source == source) drag_.reset();
}

// An answer still open counts as no files.
int DragWatch::hovered_files() const { return drag_ && drag_->files.value_or(false) ? 1 : 0; }

bool DragWatch::offers_files(std::span<const unsigned long> types) const {
    return std::ranges::find(types, file_list_) != types.end();
}

}  // namespace kivo::shell
