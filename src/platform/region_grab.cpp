/*
 * Copies a rectangle of the X root window into RGBA pixels and reads the pointer's image, over one
 * connection kept between calls. grab() has Impl::take() fetch an XImage, through a shared memory
 * segment where possible and XGetImage otherwise, then converts it row by row. The segment is
 * reused and nothing here locks it, so calls on one grabber must not overlap.
 */
#include "platform/region_grab.hpp"

#include <sys/ipc.h>
#include <sys/shm.h>

#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/extensions/XShm.h>
#include <X11/extensions/Xfixes.h>

#include "platform/screen_grab.hpp"
#include "platform/x11_display.hpp"

namespace kivo::platform {

struct RegionGrabber::Impl {
    Display* display = nullptr;
    bool shm = false;
    bool xfixes = false;
    // Between calls, non-null exactly when `segment` is attached on both sides.
    XImage* image = nullptr;  // the shared image, of the last grab's size
    XShmSegmentInfo segment{};

    ~Impl() {
        // Detaching needs the connection, so the segment goes before the display closes.
        drop_segment();
        if (display) XCloseDisplay(display);
    }

    void drop_segment() {
        if (!image) return;
        XShmDetach(display, &segment);
        XDestroyImage(image);  // the XImage only; the data is the segment's
        shmdt(segment.shmaddr);
        image = nullptr;
        segment = {};
    }

    bool make_segment(std::uint32_t width, std::uint32_t height) {
        // Repeated grabs of one size share a segment; going from 800x600 to 800x601 builds a new
        // one.
        if (image && std::uint32_t(image->width) == width && std::uint32_t(image->height) == height) return true;
        drop_segment();
        Screen* screen = DefaultScreenOfDisplay(display);
        image = XShmCreateImage(display, DefaultVisualOfScreen(screen), unsigned(DefaultDepthOfScreen(screen)),
                                ZPixmap, nullptr, &segment, width, height);
        if (!image) return false;
        // Sized by bytes_per_line, which includes row padding: 1920x1080 with 7680 bytes a row
        // takes 8294400 bytes.
        segment.shmid = shmget(IPC_PRIVATE, std::size_t(image->bytes_per_line) * height, IPC_CREAT | 0600);
        // shmat() reports failure as the pointer -1; using the same value for a failed shmget()
        // lets one test cover both.
        void* at = segment.shmid < 0 ? reinterpret_cast<void*>(-1) : shmat(segment.shmid, nullptr, 0);
        // Marked for removal at once: freed when both sides let go, even if we die.
        if (segment.shmid >= 0) shmctl(segment.shmid, IPC_RMID, nullptr);
        if (at == reinterpret_cast<void*>(-1)) {
            XDestroyImage(image);
            image = nullptr;
            return false;
        }
        segment.shmaddr = image->data = static_cast<char*>(at);
        segment.readOnly = False;
        x11::QuietErrors quiet;
        const bool attached = XShmAttach(display, &segment);
        // XShmAttach() gets no reply, so a refusal shows only as a later error; the sync makes it
        // arrive before quiet.any() is read.
        XSync(display, False);
        if (!attached || quiet.any()) {
            // The memory came from shmat(), so it is unhooked from the image and released by
            // shmdt() instead.
            image->data = nullptr;
            XDestroyImage(image);
            shmdt(at);
            image = nullptr;
            segment = {};
            return false;
        }
        return true;
    }

    // `owned` tells the caller whether to destroy the image: the shared one stays with Impl for
    // the next grab. A failed shared read returns null without trying XGetImage, and sharing stays
    // on; only a segment that cannot be made turns it off for good.
    XImage* take(std::int32_t x, std::int32_t y, std::uint32_t width, std::uint32_t height, bool& owned) {
        Window root = DefaultRootWindow(display);
        x11::QuietErrors quiet;
        if (shm && make_segment(width, height)) {
            owned = false;
            if (XShmGetImage(display, root, image, x, y, AllPlanes) && !quiet.any()) return image;
            return nullptr;
        }
        shm = false;  // a server that shares no memory with us
        owned = true;
        return XGetImage(display, root, x, y, width, height, AllPlanes, ZPixmap);
    }
};

RegionGrabber::RegionGrabber(std::unique_ptr<Impl> impl) : impl_(std::move(impl)) {}
RegionGrabber::RegionGrabber(RegionGrabber&&) noexcept = default;
RegionGrabber& RegionGrabber::operator=(RegionGrabber&&) noexcept = default;
RegionGrabber::~RegionGrabber() = default;

Result<RegionGrabber> RegionGrabber::open() {
    auto impl = std::make_unique<Impl>();
    impl->display = x11::open_display();
    if (!impl->display) return fail("cannot open the X display");
    impl->shm = XShmQueryExtension(impl->display);
    int event_base = 0, error_base = 0;
    impl->xfixes = XFixesQueryExtension(impl->display, &event_base, &error_base);
    return RegionGrabber(std::move(impl));
}

Result<void> RegionGrabber::grab(std::int32_t x, std::int32_t y, std::uint32_t width, std::uint32_t height,
                                 RgbaImage& out) {
    if (width == 0 || height == 0) return fail("nothing to grab: the area is empty");
    bool owned = false;
    XImage* image = impl_->take(x, y, width, height, owned);
    if (!image) return fail("the X server refused to give the screen's pixels");
    // bgrx_to_rgba() gets only this one layout: blue in the lowest byte, then green, red and an
    // unused byte. For others `out` stays untouched, and the image is still released before the
    // failure returns.
    const bool bgrx = image->bits_per_pixel == 32 && image->red_mask == 0xff0000 && image->green_mask == 0xff00 &&
                      image->blue_mask == 0xff && image->byte_order == LSBFirst;
    if (bgrx) {
        out.width = width;
        out.height = height;
        out.pixels.resize(std::size_t(width) * height * 4);
        auto* dst = reinterpret_cast<std::uint32_t*>(out.pixels.data());
        // Source rows are stepped by the image's own stride, which may exceed width * 4; the
        // output is packed tightly.
        const std::size_t stride = std::size_t(image->bytes_per_line);
        for (std::uint32_t row = 0; row < height; ++row)
            bgrx_to_rgba(reinterpret_cast<const std::uint32_t*>(image->data + row * stride),
                         dst + std::size_t(row) * width, width);
    }
    if (owned) XDestroyImage(image);
    if (!bgrx) return fail("the screen's pixel format is not 32-bit true colour");
    return {};
}

std::optional<CursorSprite> RegionGrabber::cursor() {
    if (!impl_->xfixes) return std::nullopt;
    XFixesCursorImage* c = XFixesGetCursorImage(impl_->display);
    if (!c) return std::nullopt;
    // XFixes gives the hot spot's place on the screen, so subtracting its offset gives the top
    // left corner: a pointer at 100,50 with hot spot 4,3 starts at 96,47.
    CursorSprite sprite{c->x - c->xhot, c->y - c->yhot, c->width, c->height, {}};
    // Each pixel arrives in an unsigned long, whatever its width.
    sprite.argb.reserve(std::size_t(c->width) * c->height);
    for (std::size_t i = 0; i < std::size_t(c->width) * c->height; ++i)
        sprite.argb.push_back(std::uint32_t(c->pixels[i]));
    XFree(c);
    return sprite;
}

}  // namespace kivo::platform
