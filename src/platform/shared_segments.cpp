/*
 * Lists the System V segments in this process's memory map, picks those whose ids an earlier
 * listing lacks, and has the X server copy a one-pixel column out of each. A caller lists before
 * and after a segment may have appeared, compares the two lists and passes on the difference. A
 * segment that cannot be parsed, attached or laid out one page a row is passed over without a
 * report.
 */
#include "platform/shared_segments.hpp"

#include <algorithm>
#include <charconv>
#include <cstdint>
#include <fstream>
#include <optional>
#include <sstream>
#include <string>

#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/extensions/XShm.h>

#include "platform/x11_display.hpp"

namespace kivo::platform {

namespace {

constexpr std::size_t kPage = 4096;
// One pixel read from each page: the segment seen as rows of 1,024 32-bit
// pixels, a page a row, read down its first column.
constexpr int kRowPixels = int(kPage / 4);
constexpr int kRowsPerStep = 512;  // 2 MB of the segment per request
// 65,535 rows of 4,096 bytes are 268,431,360 bytes, one page short of 256 MB; pages past that stay
// unread.
constexpr std::size_t kMaxRows = 65535;  // what the request can name: the first 256 MB

std::optional<SharedSegment> parse_mapping(const std::string& line) {
    // "start-end perms offset dev inode path": the inode of a System V
    // segment's mapping is its id, and its path starts "/SYSV".
    std::istringstream fields(line);
    std::string range, perms, offset, device, path;
    long long inode = 0;
    // A mapping without a path fails the last extraction and is dropped here; a path followed by
    // "(deleted)" still passes, as extraction stops at the space.
    if (!(fields >> range >> perms >> offset >> device >> inode >> path) || !path.starts_with("/SYSV")) return std::nullopt;
    const auto dash = range.find('-');
    if (dash == std::string::npos) return std::nullopt;
    std::uintptr_t start = 0, end = 0;
    const char* text = range.data();
    if (std::from_chars(text, text + dash, start, 16).ec != std::errc{} ||
        std::from_chars(text + dash + 1, text + range.size(), end, 16).ec != std::errc{})
        return std::nullopt;
    // The id must fit an int, hence the upper bound. The size is end less start:
    // 7f0000000000-7f0000200000 gives 2,097,152 bytes.
    if (end <= start || inode < 0 || inode > 0x7fffffff) return std::nullopt;
    return SharedSegment{int(inode), std::size_t(end - start), reinterpret_cast<void*>(start)};
}

void read_through(Display* display, const SharedSegment& segment) {
    Screen* screen = DefaultScreenOfDisplay(display);
    const unsigned depth = unsigned(DefaultDepthOfScreen(screen));
    const int rows = int(std::min(segment.bytes / kPage, kMaxRows));
    XShmSegmentInfo info{};
    info.shmid = segment.id;
    info.shmaddr = static_cast<char*>(segment.address);
    info.readOnly = True;
    XImage* image = XShmCreateImage(display, DefaultVisualOfScreen(screen), depth, ZPixmap, info.shmaddr, &info,
                                    unsigned(kRowPixels), unsigned(rows));
    if (!image) return;
    // Only 32-bit pixels make a row of 1,024 fill one page; with 16-bit ones a row is 2,048 bytes
    // and rows no longer match pages.
    if (image->bytes_per_line != int(kPage) || rows == 0) {
        XDestroyImage(image);  // the header only: the data is the segment's
        return;
    }
    x11::QuietErrors quiet;
    XShmAttach(display, &info);
    // The attach has no reply of its own, so a refusal is known only after this round trip.
    XSync(display, False);
    if (!quiet.any()) {
        const int step = std::min(rows, kRowsPerStep);
        const Pixmap column = XCreatePixmap(display, RootWindowOfScreen(screen), 1, unsigned(step), depth);
        GC gc = XCreateGC(display, column, 0, nullptr);
        // Each step overwrites the same pixmap, as only the reading counts. 8,100 rows take 16
        // requests: 15 of 512 and a last one of 420.
        for (int y = 0; y < rows; y += step)
            XShmPutImage(display, column, gc, image, 0, y, 0, 0, 1, unsigned(std::min(step, rows - y)), False);
        XFreeGC(display, gc);
        XFreePixmap(display, column);
        XShmDetach(display, &info);
        XSync(display, False);
    }
    XDestroyImage(image);
}

}  // namespace

std::vector<SharedSegment> mapped_shared_segments() {
    std::vector<SharedSegment> segments;
    std::ifstream maps("/proc/self/maps");
    for (std::string line; std::getline(maps, line);)
        if (auto segment = parse_mapping(line)) segments.push_back(*segment);
    return segments;
}

// Ids alone decide, so a known segment mapped at another address is not new.
std::vector<SharedSegment> new_shared_segments(std::span<const SharedSegment> before,
                                               std::span<const SharedSegment> after, std::size_t min_bytes) {
    std::vector<SharedSegment> fresh;
    for (const SharedSegment& s : after)
        if (s.bytes >= min_bytes && std::none_of(before.begin(), before.end(), [&](const SharedSegment& b) { return b.id == s.id; }))
            fresh.push_back(s);
    return fresh;
}

void have_server_read(std::span<const SharedSegment> segments) {
    if (segments.empty()) return;
    Display* display = x11::thread_display();
    if (!display || !XShmQueryExtension(display)) return;
    for (const SharedSegment& segment : segments) read_through(display, segment);
}

}  // namespace kivo::platform
