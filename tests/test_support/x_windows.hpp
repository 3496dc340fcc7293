#pragma once
// Finding a top-level window of the test display by its title, and taking
// what it shows.

#include <cstdint>
#include <optional>
#include <string>

#include "core/bgrx_image.hpp"
#include "core/image.hpp"

// Last: Xlib's macros (None, Status, Bool) would clash with names in the headers above.
#include <X11/Xlib.h>
#include <X11/Xproto.h>
#include <X11/Xutil.h>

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

// Raises the window titled `title` above whatever other tests show, so that
// the pixels taken from it are its own.
inline void raise_window(const std::string& title) {
    Display* d = XOpenDisplay(nullptr);
    if (!d) return;
    if (const auto window = window_titled(d, title)) XRaiseWindow(d, *window);
    XSync(d, False);
    XCloseDisplay(d);
}

// `image` as opaque RGBA. Servers send 32-bit pixels with red in bits 16-23
// almost always, and those are converted a row at a time: reading them one
// XGetPixel at a time takes most of a second for a screen in a sanitizer
// build, which is longer than a test may look away from a playing video.
inline RgbaImage rgba_of(XImage* image) {
    RgbaImage out = RgbaImage::filled(unsigned(image->width), unsigned(image->height));
    const bool bgrx = image->bits_per_pixel == 32 && image->red_mask == 0xff0000 && image->green_mask == 0xff00 &&
                      image->blue_mask == 0xff && image->byte_order == LSBFirst;
    for (int y = 0; y < image->height; ++y) {
        auto* row = reinterpret_cast<std::uint32_t*>(out.at(0, unsigned(y)));
        if (bgrx) {
            const char* from = image->data + std::size_t(y) * std::size_t(image->bytes_per_line);
            bgrx_to_rgba(reinterpret_cast<const std::uint32_t*>(from), row, std::size_t(image->width));
            continue;
        }
        for (int x = 0; x < image->width; ++x) {
            const auto px = std::uint32_t(XGetPixel(image, x, y));
            bgrx_to_rgba(&px, row + x, 1);
        }
    }
    return out;
}

enum class Raise { No, First };

// What the window titled `title` shows, opaque RGBA; an empty picture when
// there is no such window.
inline RgbaImage grab_window(const std::string& title, Raise raise = Raise::No) {
    RgbaImage out;
    Display* d = XOpenDisplay(nullptr);
    if (!d) return out;
    if (const auto window = window_titled(d, title)) {
        if (raise == Raise::First) {
            XRaiseWindow(d, *window);
            XSync(d, False);
        }
        XWindowAttributes a;
        XGetWindowAttributes(d, *window, &a);
        if (XImage* img = XGetImage(d, *window, 0, 0, unsigned(a.width), unsigned(a.height), AllPlanes, ZPixmap)) {
            out = rgba_of(img);
            XDestroyImage(img);
        }
    }
    XCloseDisplay(d);
    return out;
}

}  // namespace kivo::test_support
