#pragma once
// Whether files are being dragged over a window, from the drag-and-drop
// messages a source sends it (XDND). The window layer reports only the drop;
// these messages are noted as the connection reads them, so the window can
// show what a drop would do while the drag is still over it. Free of any
// connection: the messages come in as plain records, and whether the source
// is still there is told by the window layer.

#include <array>
#include <optional>
#include <span>

namespace kivo::shell {

class DragWatch {
public:
    struct Message {
        enum class Kind { Enter, Position, Leave, Drop };
        Kind kind = Kind::Position;
        unsigned long source = 0;  // the source's window
        // Enter: the types offered; with more than three the list is a
        // property of the source's window instead.
        bool more_types = false;
        std::array<unsigned long, 3> types{};
    };

    // `file_list`: the atom of the type a file list travels as ("text/uri-list").
    explicit DragWatch(unsigned long file_list) : file_list_(file_list) {}

    void note(const Message& message);
    // The source whose own type list is still to be read; none when nothing waits.
    std::optional<unsigned long> type_list_wanted() const;
    void type_list_read(unsigned long source, std::span<const unsigned long> types);
    // The source of the drag over the window; none when no drag is.
    std::optional<unsigned long> source() const;
    // The source died or gave the drag up without a word: the drag is over.
    // A source sends positions only while the pointer moves, so its silence
    // alone tells nothing.
    void source_gone(unsigned long source);
    // Files over the window now: one while a drag offering a file list is
    // over it (how many is not known before the drop), else 0.
    int hovered_files() const;

private:
    struct Drag {
        unsigned long source = 0;
        std::optional<bool> files;  // unknown until a long type list is read
    };
    bool offers_files(std::span<const unsigned long> types) const;

    unsigned long file_list_;
    std::optional<Drag> drag_;
};

}  // namespace kivo::shell
