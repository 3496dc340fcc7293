#pragma once
// What the X server tells of a selection changing hands: a new owner (or the
// same one taking it again), or its owner's window or connection gone. Heard
// from the server alone, never from the owner, so listening never waits on
// another program. Internal to src/platform.

#include <optional>

#include <X11/Xlib.h>

namespace kivo::platform::x11 {

struct OwnerChange {
    enum class Kind { Taken, Gone };
    Kind kind = Kind::Taken;
    Window owner = None;  // Taken: the new owner
};

class SelectionOwnerEvents {
public:
    // Asks the server to tell `display` of every change of `selection`'s
    // owner from now on, reported on `window`; none without XFixes.
    static std::optional<SelectionOwnerEvents> listen(Display* display, Window window, Atom selection);
    // What `event` says of the selection's owner; none when it says nothing of it.
    std::optional<OwnerChange> change(const XEvent& event) const;

private:
    SelectionOwnerEvents(int event_base, Atom selection) : event_base_(event_base), selection_(selection) {}

    int event_base_;
    Atom selection_;
};

}  // namespace kivo::platform::x11
