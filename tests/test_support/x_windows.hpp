#pragma once
// Finding a top-level window of the test display by its title.

#include <X11/Xlib.h>

#include <optional>
#include <string>

namespace kivo::test_support {

inline std::optional<::Window> window_titled(Display* d, const std::string& title) {
    ::Window root = DefaultRootWindow(d), parent = 0, *children = nullptr;
    unsigned count = 0;
    std::optional<::Window> found;
    XQueryTree(d, root, &root, &parent, &children, &count);
    for (unsigned i = 0; i < count && !found; ++i) {
        char* name = nullptr;
        if (!XFetchName(d, children[i], &name) || !name) continue;
        if (title == name) found = children[i];
        XFree(name);
    }
    if (children) XFree(children);
    return found;
}

}  // namespace kivo::test_support
