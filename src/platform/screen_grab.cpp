#include "platform/screen_grab.hpp"

#include <sys/ipc.h>
#include <sys/shm.h>

#include <algorithm>
#include <mutex>
#include <optional>
#include <vector>

#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/extensions/XShm.h>

#include "platform/x11_display.hpp"

namespace kivo::platform {

namespace {

// A shared-memory segment attached to the grab connection.
struct Segment {
    XShmSegmentInfo info{};
    std::size_t bytes = 0;
};

// Segments kept for later grabs once their frames are gone: one for each
// monitor of a two-monitor desk; a third is let go.
constexpr std::size_t kSpareSegments = 2;

// The grab connection and its segments.
struct Grabber {
    std::mutex mutex;  // the connection and everything sent on it
    Display* display = nullptr;
    bool shm_usable = true;  // until the server refuses it once

    // Frames give their segment back on any thread, perhaps while a grab
    // holds `mutex`; so the lists have a lock of their own and making or
    // detaching segments waits for the next grab.
    std::mutex pool_mutex;
    std::vector<Segment*> spare;    // attached and free
    std::vector<Segment*> retired;  // beyond the spares: detached at the next grab

    // Under `mutex`.
    void detach_retired() {
        std::vector<Segment*> going;
        {
            std::lock_guard lock(pool_mutex);
            going.swap(retired);
        }
        for (Segment* s : going) {
            XShmDetach(display, &s->info);
            shmdt(s->info.shmaddr);
            delete s;
        }
        if (!going.empty()) XFlush(display);
    }

    // Under `mutex`: the smallest spare segment of at least `bytes`, else a new one.
    Segment* take_segment(std::size_t bytes) {
        {
            std::lock_guard lock(pool_mutex);
            auto best = spare.end();
            for (auto it = spare.begin(); it != spare.end(); ++it)
                if ((*it)->bytes >= bytes && (best == spare.end() || (*it)->bytes < (*best)->bytes)) best = it;
            if (best != spare.end()) {
                Segment* s = *best;
                spare.erase(best);
                return s;
            }
        }
        return make_segment(bytes);
    }

    bool has_spare(std::size_t bytes) {
        std::lock_guard lock(pool_mutex);
        return std::any_of(spare.begin(), spare.end(), [bytes](const Segment* s) { return s->bytes >= bytes; });
    }

    Segment* make_segment(std::size_t bytes) {
        auto s = std::make_unique<Segment>();
        s->bytes = bytes;
        s->info.shmid = shmget(IPC_PRIVATE, bytes, IPC_CREAT | 0600);
        if (s->info.shmid < 0) return nullptr;
        s->info.shmaddr = static_cast<char*>(shmat(s->info.shmid, nullptr, 0));
        // Removed now, freed once both sides detach: nothing leaks if we die.
        shmctl(s->info.shmid, IPC_RMID, nullptr);
        if (s->info.shmaddr == reinterpret_cast<char*>(-1)) return nullptr;
        s->info.readOnly = False;
        x11::QuietErrors quiet;
        const bool attached = XShmAttach(display, &s->info);
        XSync(display, False);
        if (!attached || quiet.any()) {
            shmdt(s->info.shmaddr);
            return nullptr;
        }
        return s.release();
    }
};

Grabber& grabber() {
    // Never destroyed: a frame may give its segment back during the program's end.
    static Grabber* const instance = new Grabber;
    return *instance;
}

void give_back(Segment* s) {
    Grabber& g = grabber();
    std::lock_guard lock(g.pool_mutex);
    g.spare.push_back(s);
    if (g.spare.size() <= kSpareSegments) return;
    const auto smallest =
        std::min_element(g.spare.begin(), g.spare.end(), [](Segment* a, Segment* b) { return a->bytes < b->bytes; });
    g.retired.push_back(*smallest);
    g.spare.erase(smallest);
}

// 32-bit pixels with red in bits 16-23, little-endian: what every X server we
// meet sends, and our frame's order as it is.
bool is_bgrx(const XImage* image) {
    return image->bits_per_pixel == 32 && image->red_mask == 0xff0000 && image->green_mask == 0xff00 &&
           image->blue_mask == 0xff && image->byte_order == LSBFirst;
}

// Any other visual: slow but right.
BgrxImage converted(XImage* image) {
    auto channel = [](unsigned long pixel, unsigned long mask) -> std::uint32_t {
        if (!mask) return 0;
        int shift = 0;
        while (!(mask & 1)) mask >>= 1, ++shift;
        return std::uint32_t(((pixel >> shift) & mask) * 255 / mask);
    };
    const auto width = std::uint32_t(image->width), height = std::uint32_t(image->height);
    auto pixels = std::make_unique_for_overwrite<std::uint32_t[]>(std::size_t(width) * height);
    for (std::uint32_t y = 0; y < height; ++y)
        for (std::uint32_t x = 0; x < width; ++x) {
            const unsigned long p = XGetPixel(image, int(x), int(y));
            pixels[std::size_t(y) * width + x] = channel(p, image->blue_mask) | channel(p, image->green_mask) << 8 |
                                                 channel(p, image->red_mask) << 16 | 0xff000000u;
        }
    return BgrxImage::packed(width, height, std::move(pixels));
}

BgrxImage segment_frame(Segment* s, const XImage* image) {
    BgrxImage frame;
    frame.width = std::uint32_t(image->width);
    frame.height = std::uint32_t(image->height);
    frame.stride = std::size_t(image->bytes_per_line);
    frame.bytes = std::shared_ptr<const std::uint8_t>(reinterpret_cast<const std::uint8_t*>(s->info.shmaddr),
                                                      [s](const std::uint8_t*) { give_back(s); });
    return frame;
}

enum class ShmOutcome { Grabbed, Refused, Unusable };

// Under `g.mutex`. The server writes straight into a kept segment, which
// becomes the frame.
ShmOutcome grab_shared(Grabber& g, std::int32_t x, std::int32_t y, std::uint32_t width, std::uint32_t height,
                       std::optional<BgrxImage>& frame) {
    Screen* screen = DefaultScreenOfDisplay(g.display);
    Visual* visual = DefaultVisualOfScreen(screen);
    const auto depth = unsigned(DefaultDepthOfScreen(screen));
    // A header alone first, for the row length the server will use.
    XShmSegmentInfo probe{};
    XImage* sizing = XShmCreateImage(g.display, visual, depth, ZPixmap, nullptr, &probe, width, height);
    if (!sizing) return ShmOutcome::Unusable;
    const std::size_t bytes = std::size_t(sizing->bytes_per_line) * height;
    XDestroyImage(sizing);  // the header only: it has no data

    Segment* s = g.take_segment(bytes);
    if (!s) return ShmOutcome::Unusable;
    XImage* image = XShmCreateImage(g.display, visual, depth, ZPixmap, s->info.shmaddr, &s->info, width, height);
    if (!image) {
        give_back(s);
        return ShmOutcome::Unusable;
    }
    x11::QuietErrors quiet;
    // Waits for the server's reply, so its error, if any, has been seen
    // already: no round trip of our own.
    const bool got = XShmGetImage(g.display, DefaultRootWindow(g.display), image, x, y, AllPlanes) && !quiet.any();
    if (got && is_bgrx(image)) {
        frame = segment_frame(s, image);
    } else {
        if (got) frame = converted(image);
        give_back(s);
    }
    XDestroyImage(image);  // frees the header, not the shared data
    return got ? ShmOutcome::Grabbed : ShmOutcome::Refused;
}

Result<BgrxImage> grab_unshared(Grabber& g, std::int32_t x, std::int32_t y, std::uint32_t width,
                                std::uint32_t height) {
    x11::QuietErrors quiet;
    XImage* image = XGetImage(g.display, DefaultRootWindow(g.display), x, y, width, height, AllPlanes, ZPixmap);
    if (!image) return fail("the X server refused to give the screen's pixels");
    if (!is_bgrx(image)) {
        BgrxImage frame = converted(image);
        XDestroyImage(image);
        return frame;
    }
    BgrxImage frame;
    frame.width = width;
    frame.height = height;
    frame.stride = std::size_t(image->bytes_per_line);
    frame.bytes = std::shared_ptr<const std::uint8_t>(reinterpret_cast<const std::uint8_t*>(image->data),
                                                      [image](const std::uint8_t*) { XDestroyImage(image); });
    return frame;
}

}  // namespace

Result<BgrxImage> grab_frame(std::int32_t x, std::int32_t y, std::uint32_t width, std::uint32_t height,
                             GrabMethod method) {
    if (width == 0 || height == 0) return fail("nothing to grab: the area is empty");
    Grabber& g = grabber();
    std::lock_guard lock(g.mutex);
    if (!g.display) g.display = x11::open_display();
    if (!g.display) return fail("cannot open the X display");
    g.detach_retired();

    const bool try_shm = method == GrabMethod::Shm || (method == GrabMethod::Auto && g.shm_usable);
    if (try_shm && XShmQueryExtension(g.display)) {
        std::optional<BgrxImage> frame;
        switch (grab_shared(g, x, y, width, height, frame)) {
            case ShmOutcome::Grabbed: return std::move(*frame);
            case ShmOutcome::Refused: break;  // say, past the screen's edge: XGetImage says why
            case ShmOutcome::Unusable: g.shm_usable = false; break;  // a remote server: never shares memory
        }
        if (method == GrabMethod::Shm) return fail("the X server refused the shared-memory grab");
    } else if (method == GrabMethod::Shm) {
        return fail("the X server has no shared-memory extension");
    }
    return grab_unshared(g, x, y, width, height);
}

Result<void> warm_grab(std::int32_t x, std::int32_t y, std::uint32_t width, std::uint32_t height) {
    // 32-bit pixels, rows unpadded: what a grab of such a server takes.
    if (grabber().has_spare(std::size_t(width) * 4 * height)) return {};
    Result<BgrxImage> frame = grab_frame(x, y, width, height);
    if (!frame) return fail(std::move(frame.error()));
    const std::uint8_t* bytes = frame->bytes.get();
    const std::size_t size = frame->stride * frame->height;
    std::uint8_t seen = 0;
    for (std::size_t i = 0; i < size; i += 4096) seen ^= bytes[i];
    [[maybe_unused]] volatile std::uint8_t kept = seen;  // the reads are the point
    return {};
}

Result<void> grab_screen(std::int32_t x, std::int32_t y, std::uint32_t width, std::uint32_t height,
                         RgbaImage& out, GrabMethod method) {
    Result<BgrxImage> frame = grab_frame(x, y, width, height, method);
    if (!frame) return fail(std::move(frame.error()));
    copy_to_rgba(*frame, 0, 0, width, height, out);
    return {};
}

}  // namespace kivo::platform
