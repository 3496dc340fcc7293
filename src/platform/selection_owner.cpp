/*
 * Subscribes to the XFixes notices about one selection and sorts them into Taken and Gone. listen
 * comes first: it gets the event base that the server gave the extension, and change needs that
 * number to tell these notices from other X events.
 */
#include "platform/selection_owner.hpp"

#include <X11/extensions/Xfixes.h>

namespace kivo::platform::x11 {

std::optional<SelectionOwnerEvents> SelectionOwnerEvents::listen(Display* display, Window window, Atom selection) {
    int event_base = 0, error_base = 0;
    if (!display || !XFixesQueryExtension(display, &event_base, &error_base)) return std::nullopt;
    XFixesSelectSelectionInput(display, window, selection,
                               XFixesSetSelectionOwnerNotifyMask | XFixesSelectionWindowDestroyNotifyMask |
                                   XFixesSelectionClientCloseNotifyMask);
    return SelectionOwnerEvents(event_base, selection);
}

std::optional<OwnerChange> SelectionOwnerEvents::change(const XEvent& event) const {
    if (event.type != event_base_ + XFixesSelectionNotify) return std::nullopt;
    // Only the type check above makes this cast valid.
    const auto& notice = reinterpret_cast<const XFixesSelectionNotifyEvent&>(event);
    if (notice.selection != selection_) return std::nullopt;
    // An owner setting none gives the selection up: gone too.
    if (notice.subtype == XFixesSetSelectionOwnerNotify && notice.owner != None)
        return OwnerChange{OwnerChange::Kind::Taken, notice.owner};
    // Destroyed owner windows and closed owner connections end here as well.
    return OwnerChange{OwnerChange::Kind::Gone, None};
}

}  // namespace kivo::platform::x11
