#include "platform/screen_grab.hpp"

#include <sys/ipc.h>
#include <sys/shm.h>

#include <cstring>
#include <mutex>

#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/extensions/XShm.h>

#include "platform/x11_display.hpp"

namespace kivo::platform {

namespace {

// The grab connection and its shared segment, kept for the next grab.
struct Grabber {
    std::mutex mutex;
    Display* display = nullptr;
    bool shm_usable = true;  // until the server refuses it once
    XImage* image = nullptr;
    XShmSegmentInfo segment{};

    void drop_segment() {
        if (!image) return;
        XShmDetach(display, &segment);
        XDestroyImage(image);  // frees the XImage, not the shared data
        shmdt(segment.shmaddr);
        image = nullptr;
        segment = {};
    }

    // A shared image of exactly this size, made (or kept) for the root's visual.
    bool ensure_segment(std::uint32_t width, std::uint32_t height) {
        if (image && std::uint32_t(image->width) == width && std::uint32_t(image->height) == height) return true;
        drop_segment();
        Screen* screen = DefaultScreenOfDisplay(display);
        image = XShmCreateImage(display, DefaultVisualOfScreen(screen), unsigned(DefaultDepthOfScreen(screen)),
                                ZPixmap, nullptr, &segment, width, height);
        if (!image) return false;
        segment.shmid = shmget(IPC_PRIVATE, std::size_t(image->bytes_per_line) * height, IPC_CREAT | 0600);
        if (segment.shmid < 0) {
            XDestroyImage(image);
            image = nullptr;
            return false;
        }
        segment.shmaddr = image->data = static_cast<char*>(shmat(segment.shmid, nullptr, 0));
        // Removed now, freed once both sides detach: nothing leaks if we die.
        shmctl(segment.shmid, IPC_RMID, nullptr);
        if (segment.shmaddr == reinterpret_cast<char*>(-1)) {
            image->data = nullptr;
            XDestroyImage(image);
            image = nullptr;
            return false;
        }
        segment.readOnly = False;
        x11::QuietErrors quiet;
        const bool attached = XShmAttach(display, &segment);
        XSync(display, False);
        if (!attached || quiet.any()) {
            image->data = nullptr;
            XDestroyImage(image);
            shmdt(segment.shmaddr);
            image = nullptr;
            return false;
        }
        return true;
    }
};

Grabber& grabber() {
    static Grabber instance;
    return instance;
}

// 32-bit pixels with red in bits 16-23 (what every X server we meet uses).
bool is_bgrx(const XImage* image) {
    return image->bits_per_pixel == 32 && image->red_mask == 0xff0000 && image->green_mask == 0xff00 &&
           image->blue_mask == 0xff;
}

void bgrx_rows_to_rgba(const XImage* image, RgbaImage& out) {
    // Locals, not `out`'s fields: a store through the pixel pointer could
    // otherwise change them, which forces a reload per pixel and keeps the
    // loop scalar.
    const std::uint32_t width = out.width, height = out.height;
    const std::size_t stride = std::size_t(image->bytes_per_line);
    const char* const data = image->data;
    auto* const pixels = reinterpret_cast<std::uint32_t*>(out.pixels.data());
    for (std::uint32_t y = 0; y < height; ++y)
        bgrx_to_rgba(reinterpret_cast<const std::uint32_t*>(data + y * stride), pixels + std::size_t(y) * width, width);
}

void to_rgba(const XImage* image, RgbaImage& out) {
    const std::uint32_t width = out.width, height = out.height;
    if (is_bgrx(image) && image->byte_order == LSBFirst) {
        bgrx_rows_to_rgba(image, out);
        return;
    }
    // Any other visual: slow but right.
    auto channel = [](unsigned long pixel, unsigned long mask) -> std::uint8_t {
        if (!mask) return 0;
        int shift = 0;
        while (!(mask & 1)) mask >>= 1, ++shift;
        return std::uint8_t(((pixel >> shift) & mask) * 255 / mask);
    };
    for (std::uint32_t y = 0; y < height; ++y) {
        for (std::uint32_t x = 0; x < width; ++x) {
            const unsigned long p = XGetPixel(const_cast<XImage*>(image), int(x), int(y));
            std::uint8_t* d = out.at(x, y);
            d[0] = channel(p, image->red_mask);
            d[1] = channel(p, image->green_mask);
            d[2] = channel(p, image->blue_mask);
            d[3] = 255;
        }
    }
}

void size_output(RgbaImage& out, std::uint32_t width, std::uint32_t height) {
    out.width = width;
    out.height = height;
    out.pixels.resize(std::size_t(width) * height * 4);  // keeps the capacity it has
}

}  // namespace

void bgrx_to_rgba(const std::uint32_t* __restrict src, std::uint32_t* __restrict dst, std::size_t count) {
    for (std::size_t i = 0; i < count; ++i) {
        const std::uint32_t p = src[i];
        dst[i] = ((p >> 16) & 0xffu) | (p & 0xff00u) | ((p & 0xffu) << 16) | 0xff000000u;
    }
}

Result<void> grab_screen(std::int32_t x, std::int32_t y, std::uint32_t width, std::uint32_t height,
                         RgbaImage& out, GrabMethod method) {
    if (width == 0 || height == 0) return fail("nothing to grab: the area is empty");
    Grabber& g = grabber();
    std::lock_guard lock(g.mutex);
    if (!g.display) g.display = x11::open_display();
    if (!g.display) return fail("cannot open the X display");
    Window root = DefaultRootWindow(g.display);

    const bool try_shm = method == GrabMethod::Shm || (method == GrabMethod::Auto && g.shm_usable);
    if (try_shm && XShmQueryExtension(g.display)) {
        if (g.ensure_segment(width, height)) {
            x11::QuietErrors quiet;
            // Waits for the server's reply, so its error, if any, has been
            // seen already: no round trip of our own.
            const bool got = XShmGetImage(g.display, root, g.image, x, y, AllPlanes);
            if (got && !quiet.any()) {
                size_output(out, width, height);
                to_rgba(g.image, out);
                return {};
            }
            // Refused for this area (say, past the screen's edge): XGetImage says why.
        } else {
            g.shm_usable = false;  // a remote server: never shares memory
        }
        if (method == GrabMethod::Shm) return fail("the X server refused the shared-memory grab");
    } else if (method == GrabMethod::Shm) {
        return fail("the X server has no shared-memory extension");
    }

    x11::QuietErrors quiet;
    XImage* image = XGetImage(g.display, root, x, y, width, height, AllPlanes, ZPixmap);
    if (!image) return fail("the X server refused to give the screen's pixels");
    size_output(out, width, height);
    to_rgba(image, out);
    XDestroyImage(image);
    return {};
}

}  // namespace kivo::platform
