#include "platform/selection_transfer.hpp"

#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <poll.h>
#include <sys/eventfd.h>
#include <sys/mman.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <memory>
#include <utility>

#include <fmt/format.h>

#include "platform/selection_owner.hpp"
#include "platform/x11_display.hpp"

namespace kivo::platform {

namespace {

using Clock = std::chrono::steady_clock;

// A property is read in slices of this many bytes: Xlib copies each slice
// whole, so a content sent in one piece is never held twice.
constexpr long kSliceLongs = 1 << 18;  // 1 MiB

// The most bytes of a list of targets: 16384 of them, far more than any
// owner offers.
constexpr std::size_t kMaxTargetListBytes = std::size_t{64} << 10;

// A size in the largest unit that holds it whole: "256 MiB", "64 KiB", "1000 bytes".
std::string size_text(std::size_t bytes) {
    constexpr std::size_t kKiB = 1024, kMiB = kKiB * kKiB;
    if (bytes >= kMiB && bytes % kMiB == 0) return fmt::format("{} MiB", bytes / kMiB);
    if (bytes >= kKiB && bytes % kKiB == 0) return fmt::format("{} KiB", bytes / kKiB);
    return fmt::format("{} bytes", bytes);
}

Error too_many_formats(std::string_view, std::size_t) { return Error(std::string(kTooManyFormats)); }

// What a wait for the owner came to.
enum class Waited { Came, Silent, TooSlow, Stopped, OwnerGone };

// One window on a connection of our own that the owner writes the content onto.
class Requestor {
public:
    Requestor(const TransferStop* stop, TransferTimes times)
        : display_(x11::open_display()),
          stop_(stop),
          times_(times),
          whole_deadline_(Clock::now() + times.whole),
          patience_deadline_(Clock::now() + times.patience) {
        if (!display_) return;
        window_ = XCreateSimpleWindow(display_, DefaultRootWindow(display_), 0, 0, 1, 1, 0, 0, 0);
        XSelectInput(display_, window_, PropertyChangeMask);
        property_ = XInternAtom(display_, "KIVO_CLIPBOARD", False);
        incr_ = XInternAtom(display_, "INCR", False);
        clipboard_ = XInternAtom(display_, "CLIPBOARD", False);
        // In place before the owner is read, so that no change after it is missed.
        owner_events_ = x11::SelectionOwnerEvents::listen(display_, window_, clipboard_);
    }
    ~Requestor() {
        if (!display_) return;
        // An owner still sending pieces finds the window gone and stops.
        XDestroyWindow(display_, window_);
        XCloseDisplay(display_);
    }
    Requestor(const Requestor&) = delete;
    Requestor& operator=(const Requestor&) = delete;

    bool connected() const { return display_ != nullptr; }
    Display* display() const { return display_; }
    Atom incr() const { return incr_; }

    // Asks the clipboard's owner for `target`: Came with `answered` false
    // when it has no owner or refuses the target.
    Waited ask(const std::string& target, bool& answered) {
        answered = false;
        owner_ = XGetSelectionOwner(display_, clipboard_);
        if (owner_ == None) return Waited::Came;
        XConvertSelection(display_, clipboard_, XInternAtom(display_, target.c_str(), False), property_, window_,
                          CurrentTime);
        XFlush(display_);
        const Waited waited = wait_for([&](const XEvent& e) {
            return e.type == SelectionNotify && e.xselection.requestor == window_;
        }, &answered);
        return waited;
    }

    // The next piece of an incremental transfer put on the window.
    Waited wait_for_piece() {
        return wait_for([&](const XEvent& e) {
            return e.type == PropertyNotify && e.xproperty.window == window_ && e.xproperty.atom == property_ &&
                   e.xproperty.state == PropertyNewValue;
        });
    }

    // The property's type, format and length in bytes, without its content.
    struct Head {
        Atom type = None;
        int format = 8;
        std::size_t bytes = 0;
    };
    Head head() {
        Head head;
        unsigned long items = 0, after = 0;
        unsigned char* data = nullptr;
        if (XGetWindowProperty(display_, window_, property_, 0, 0, False, AnyPropertyType, &head.type, &head.format,
                               &items, &after, &data) != Success)
            return {};
        if (data) XFree(data);
        head.bytes = after;
        return head;
    }

    // Hands the first `limit` bytes of the property to `take` slice by
    // slice; 32-bit items as the 4 bytes the owner sent (Xlib widens them).
    template <class Take>
    Result<void> read(const Head& head, std::size_t limit, Take&& take) {
        std::size_t offset = 0;
        while (offset < std::min(limit, head.bytes)) {
            const long longs = long(std::min<std::size_t>(kSliceLongs, (limit - offset + 3) / 4));
            Atom type = None;
            int format = 0;
            unsigned long items = 0, after = 0;
            unsigned char* data = nullptr;
            if (XGetWindowProperty(display_, window_, property_, long(offset / 4), longs, False, AnyPropertyType,
                                   &type, &format, &items, &after, &data) != Success ||
                !data || items == 0)
                return fail(Error(std::string(kOwnerStopped)));
            std::unique_ptr<unsigned char, int (*)(void*)> owned(data, XFree);
            const std::size_t unit = std::size_t(format / 8);
            std::size_t count = std::min<std::size_t>(items * unit, limit - offset);
            if (format == 32) {
                widened_.resize(items);
                for (unsigned long i = 0; i < items; ++i)
                    widened_[i] = std::uint32_t(reinterpret_cast<const unsigned long*>(data)[i]);
                data = reinterpret_cast<unsigned char*>(widened_.data());
            }
            if (auto taken = take(std::span<const std::uint8_t>(data, count)); !taken) return taken;
            offset += items * unit;
        }
        return {};
    }

    // Takes the property off the window, which asks the owner for the next piece.
    void remove_property() {
        XDeleteProperty(display_, window_, property_);
        XFlush(display_);
    }

    // The size an incremental transfer announces.
    std::size_t announced(const Head& head) {
        std::size_t size = 0;
        (void)read(head, 4, [&](std::span<const std::uint8_t> bytes) -> Result<void> {
            std::uint32_t value = 0;
            std::memcpy(&value, bytes.data(), std::min(bytes.size(), sizeof value));
            size = value;
            return {};
        });
        return size;
    }

private:
    // Whether `event` tells that the owner asked has gone: its window or
    // program gone, or the clipboard taken by another.
    bool owner_gone(const XEvent& event) const {
        const auto change = owner_events_ ? owner_events_->change(event) : std::nullopt;
        return change && (change->kind == x11::OwnerChange::Kind::Gone || change->owner != owner_);
    }

    // Waits for the event `wanted` picks (other events pass and move no
    // deadline); `answered` hears whether a SelectionNotify named a property.
    template <class Wanted>
    Waited wait_for(Wanted&& wanted, bool* answered = nullptr) {
        for (;;) {
            while (XPending(display_)) {
                XEvent event;
                XNextEvent(display_, &event);
                if (owner_gone(event)) return Waited::OwnerGone;
                if (!wanted(event)) continue;
                if (answered) *answered = event.xselection.property != None;
                patience_deadline_ = Clock::now() + times_.patience;
                return Waited::Came;
            }
            const auto now = Clock::now();
            if (now >= whole_deadline_) return Waited::TooSlow;
            if (now >= patience_deadline_) return Waited::Silent;
            const auto left = std::min(whole_deadline_, patience_deadline_) - now;
            pollfd fds[2] = {{ConnectionNumber(display_), POLLIN, 0}, {stop_ ? stop_->fd() : -1, POLLIN, 0}};
            const int ms = int(std::chrono::ceil<std::chrono::milliseconds>(left).count());
            if (poll(fds, 2, ms) < 0 && errno != EINTR) return Waited::Silent;
            if (fds[1].revents & POLLIN) return Waited::Stopped;
            if (fds[0].revents & (POLLERR | POLLHUP)) return Waited::Silent;
        }
    }

    Display* display_;
    const TransferStop* stop_;
    TransferTimes times_;
    Clock::time_point whole_deadline_, patience_deadline_;
    Window window_ = None, owner_ = None;
    Atom property_ = None, incr_ = None, clipboard_ = None;
    std::optional<x11::SelectionOwnerEvents> owner_events_;
    std::vector<std::uint32_t> widened_;
};

// Why a transfer under way ended without its content; none: it was stopped.
Result<std::optional<TransferBytes>> cut_short(Waited waited) {
    if (waited == Waited::TooSlow) return fail(Error(std::string(kOwnerTooSlow)));
    if (waited == Waited::Silent || waited == Waited::OwnerGone) return fail(Error(std::string(kOwnerStopped)));
    return std::nullopt;
}

// What a transfer keeps: all of it within a limit, or only its first bytes;
// and what a content past the limit is refused as.
struct Keep {
    std::size_t bytes;
    bool head_only;
    TooLarge too_large = picture_too_large;
};

// Reads the content the owner has answered with into `intake`.
Result<std::optional<TransferBytes>> receive(Requestor& requestor, SelectionIntake& intake, Keep keep,
                                             const TransferWatch& watch) {
    const auto take = [&](std::span<const std::uint8_t> bytes) { return intake.take(bytes); };
    const auto room = [&] { return keep.bytes - intake.progress().received; };
    Requestor::Head head = requestor.head();
    if (head.type == None) return fail(Error(std::string(kOwnerStopped)));
    if (head.type != requestor.incr()) {
        if (!keep.head_only)
            if (auto fits = intake.expect(head.bytes); !fits) return fail(std::move(fits.error()));
        if (auto read = requestor.read(head, room(), take); !read) return fail(std::move(read.error()));
        requestor.remove_property();
        return intake.take_bytes();
    }
    if (!keep.head_only)
        if (auto announced = intake.announce(requestor.announced(head)); !announced)
            return fail(std::move(announced.error()));
    if (watch) watch(intake.progress());
    // Each piece is taken off the window, which asks for the next; an empty one ends the transfer.
    for (requestor.remove_property();; requestor.remove_property()) {
        if (const Waited waited = requestor.wait_for_piece(); waited != Waited::Came) return cut_short(waited);
        head = requestor.head();
        if (head.type == None) continue;  // taken off already
        if (head.bytes == 0) {
            requestor.remove_property();
            return intake.take_bytes();
        }
        // A piece past the limit is refused before it is read.
        if (!keep.head_only)
            if (auto fits = intake.expect(head.bytes); !fits) return fail(std::move(fits.error()));
        if (auto read = requestor.read(head, room(), take); !read) return fail(std::move(read.error()));
        if (watch) watch(intake.progress());
        // A head is in: the rest is never asked for (the owner finds the window gone).
        if (keep.head_only && room() == 0) return intake.take_bytes();
    }
}

Result<std::optional<TransferBytes>> transfer(Requestor& requestor, const std::string& target, Keep keep,
                                              const TransferWatch& watch, const TransferStop* stop) {
    if (!requestor.connected() || (stop && stop->stopped())) return std::nullopt;
    bool answered = false;
    if (const Waited waited = requestor.ask(target, answered); waited != Waited::Came) {
        if (waited == Waited::Stopped) return std::nullopt;
        if (waited == Waited::OwnerGone) return fail(Error(std::string(kOwnerStopped)));
        return fail(Error(std::string(waited == Waited::TooSlow ? kOwnerTooSlow : kOwnerSilent)));
    }
    if (!answered) return std::nullopt;
    SelectionIntake intake(keep.bytes, keep.too_large);
    return receive(requestor, intake, keep, watch);
}

}  // namespace

// ---- TransferBytes

Result<TransferBytes> TransferBytes::reserve(std::size_t capacity) {
    TransferBytes bytes;
    if (capacity == 0) return bytes;
    void* at = ::mmap(nullptr, capacity, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS | MAP_NORESERVE, -1, 0);
    if (at == MAP_FAILED) return fail(errno_error("mmap", errno).context("setting memory aside for the clipboard"));
    bytes.data_ = static_cast<std::uint8_t*>(at);
    bytes.capacity_ = capacity;
    return bytes;
}

TransferBytes::~TransferBytes() { release(); }

TransferBytes::TransferBytes(TransferBytes&& other) noexcept
    : data_(std::exchange(other.data_, nullptr)),
      size_(std::exchange(other.size_, 0)),
      capacity_(std::exchange(other.capacity_, 0)) {}

TransferBytes& TransferBytes::operator=(TransferBytes&& other) noexcept {
    if (this != &other) {
        release();
        data_ = std::exchange(other.data_, nullptr);
        size_ = std::exchange(other.size_, 0);
        capacity_ = std::exchange(other.capacity_, 0);
    }
    return *this;
}

void TransferBytes::release() {
    if (data_) ::munmap(data_, capacity_);
    data_ = nullptr;
    size_ = capacity_ = 0;
}

bool TransferBytes::append(std::span<const std::uint8_t> piece) {
    if (piece.size() > capacity_ - size_) return false;
    if (!piece.empty()) std::memcpy(data_ + size_, piece.data(), piece.size());
    size_ += piece.size();
    return true;
}

// ---- SelectionIntake

Error picture_too_large(std::string_view amount, std::size_t max_bytes) {
    return Error::format("{} bytes, more than the {} a clipboard picture may hold", amount, size_text(max_bytes))
        .context("Clipboard picture too large");
}

Error text_too_large(std::string_view amount, std::size_t max_bytes) {
    return Error::format("{} bytes, more than the {} a pasted text may hold", amount, size_text(max_bytes))
        .context("Clipboard text too large");
}

Result<void> SelectionIntake::refuse(std::size_t bytes) const {
    return fail(too_large_(std::to_string(bytes), max_bytes_));
}

Result<void> SelectionIntake::set_aside() {
    if (bytes_.capacity() > 0 || max_bytes_ == 0) return {};
    auto reserved = TransferBytes::reserve(max_bytes_);
    if (!reserved) return fail(std::move(reserved.error()));
    bytes_ = std::move(*reserved);
    return {};
}

Result<void> SelectionIntake::announce(std::size_t bytes) {
    announced_ = bytes;
    if (bytes > max_bytes_) return fail(too_large_("at least " + std::to_string(bytes), max_bytes_));
    return {};
}

Result<void> SelectionIntake::expect(std::size_t bytes) const {
    const std::size_t received = bytes_.size();
    if (bytes > max_bytes_ - received) return refuse(received + bytes);
    return {};
}

Result<void> SelectionIntake::take(std::span<const std::uint8_t> piece) {
    if (auto fits = expect(piece.size()); !fits) return fits;
    if (auto room = set_aside(); !room) return room;
    (void)bytes_.append(piece);
    return {};
}

// ---- TransferStop

TransferStop::TransferStop() : fd_(::eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK)) {}

void TransferStop::stop() {
    const std::uint64_t one = 1;
    [[maybe_unused]] auto n = ::write(fd_.get(), &one, sizeof one);
}

bool TransferStop::stopped() const {
    pollfd fd{fd_.get(), POLLIN, 0};
    return ::poll(&fd, 1, 0) > 0;
}

// ---- Reading

Result<std::optional<TransferBytes>> read_clipboard_target(const std::string& target, std::size_t max_bytes,
                                                           const TransferWatch& watch, const TransferStop* stop,
                                                           TransferTimes times, TooLarge too_large) {
    Requestor requestor(stop, times);
    return transfer(requestor, target, {max_bytes, false, too_large}, watch, stop);
}

Result<std::optional<TransferBytes>> read_clipboard_head(const std::string& target, std::size_t bytes,
                                                         const TransferStop* stop, TransferTimes times) {
    Requestor requestor(stop, times);
    return transfer(requestor, target, {bytes, true}, {}, stop);
}

Result<std::vector<std::string>> read_clipboard_targets(const TransferStop* stop, TransferTimes times) {
    Requestor requestor(stop, times);
    auto list = transfer(requestor, "TARGETS", {kMaxTargetListBytes, false, too_many_formats}, {}, stop);
    if (!list) return fail(std::move(list.error()));
    std::vector<std::string> names;
    if (!*list) return names;
    std::vector<Atom> atoms((*list)->size() / 4);
    for (std::size_t i = 0; i < atoms.size(); ++i) {
        std::uint32_t atom = 0;
        std::memcpy(&atom, (*list)->bytes().data() + 4 * i, 4);
        atoms[i] = atom;
    }
    x11::QuietErrors quiet;  // an atom that names nothing is left out
    for (Atom atom : atoms) {
        std::unique_ptr<char, int (*)(void*)> name(XGetAtomName(requestor.display(), atom), XFree);
        if (name) names.emplace_back(name.get());
    }
    return names;
}

}  // namespace kivo::platform
