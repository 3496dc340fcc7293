#pragma once
// Finding a top-level window of the test display by its title.

#include <X11/Xlib.h>
#include <X11/Xproto.h>

#include <optional>
#include <string>

// Xlib's hook for a connection's extension errors; its header, Xlibint.h,
// defines min and max as macros, so the one declaration is taken from it.
extern "C" int (*XESetError(Display*, int, int (*)(Display*, xError*, XExtCodes*, int*)))(Display*, xError*,
                                                                                         XExtCodes*, int*);

namespace kivo::test_support {

// Makes `d` ignore X errors. Other tests' windows come and go on the shared
// display while one is listed, and Xlib's global handler, which GLFW resets
// in the same process, would end the test for it; a hook of the connection's
// own sees each error first.
inline void ignore_errors(Display* d) {
    XExtCodes* codes = XAddExtension(d);
    if (codes)
        XESetError(d, codes->extension, [](Display*, xError*, XExtCodes*, int* status) {
            *status = 0;
            return 1;
        });
}

// Also makes `d` ignore X errors from here on.
inline std::optional<::Window> window_titled(Display* d, const std::string& title) {
    ignore_errors(d);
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
