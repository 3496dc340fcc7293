#include "platform/selection_transfer.hpp"

#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <poll.h>

#include <cerrno>
#include <chrono>
#include <memory>
#include <string>

#include "platform/x11_display.hpp"

namespace kivo::platform {

namespace {

// How long the owner may keep us waiting for its answer or its next piece.
constexpr auto kOwnerPatience = std::chrono::seconds(10);

Result<void> too_large(const std::string& amount, std::size_t max_bytes) {
    return fail(Error::format("{} bytes, more than the {} MiB a clipboard picture may hold", amount, max_bytes >> 20)
                    .context("Clipboard picture too large"));
}

// One window on a connection of our own that the owner writes the content onto.
class Requestor {
public:
    Requestor() : display_(x11::open_display()) {
        if (!display_) return;
        window_ = XCreateSimpleWindow(display_, DefaultRootWindow(display_), 0, 0, 1, 1, 0, 0, 0);
        XSelectInput(display_, window_, PropertyChangeMask);
        property_ = XInternAtom(display_, "KIVO_CLIPBOARD", False);
        incr_ = XInternAtom(display_, "INCR", False);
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

    // Asks the clipboard's owner for `target`; false when it has no owner or
    // does not answer, or refuses the target.
    bool ask(const std::string& target) {
        const Atom clipboard = XInternAtom(display_, "CLIPBOARD", False);
        if (XGetSelectionOwner(display_, clipboard) == None) return false;
        XConvertSelection(display_, clipboard, XInternAtom(display_, target.c_str(), False), property_, window_,
                          CurrentTime);
        XFlush(display_);
        XEvent event;
        while (next_event(event))
            if (event.type == SelectionNotify && event.xselection.requestor == window_)
                return event.xselection.property != None;
        return false;
    }

    // The property's type and bytes, taken off the window (which tells the owner to go on).
    struct Piece {
        Atom type = None;
        std::string bytes;
        std::size_t incr_size = 0;
    };
    std::optional<Piece> take_property() {
        Atom type = None;
        int format = 0;
        unsigned long items = 0, after = 0;
        unsigned char* data = nullptr;
        if (XGetWindowProperty(display_, window_, property_, 0, 0x1fffffff, True, AnyPropertyType, &type, &format,
                               &items, &after, &data) != Success)
            return std::nullopt;
        std::unique_ptr<unsigned char, int (*)(void*)> owned(data, XFree);
        Piece piece;
        piece.type = type;
        if (type == incr_ && format == 32 && items >= 1) {
            piece.incr_size = static_cast<std::size_t>(*reinterpret_cast<unsigned long*>(data));
        } else if (data && items > 0) {
            // Xlib hands 32-bit items as longs.
            const std::size_t unit = format == 32 ? sizeof(long) : std::size_t(format / 8);
            piece.bytes.assign(reinterpret_cast<const char*>(data), items * unit);
        }
        XFlush(display_);
        return piece;
    }

    // Waits for the next piece of an incremental transfer to be put on the window.
    bool wait_for_piece() {
        XEvent event;
        while (next_event(event))
            if (event.type == PropertyNotify && event.xproperty.atom == property_ &&
                event.xproperty.state == PropertyNewValue)
                return true;
        return false;
    }

    Atom incr() const { return incr_; }

private:
    // The next event, or false when none came within the owner's patience.
    bool next_event(XEvent& event) {
        const auto deadline = std::chrono::steady_clock::now() + kOwnerPatience;
        while (!XPending(display_)) {
            const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline -
                                                                                     std::chrono::steady_clock::now());
            if (left.count() <= 0) return false;
            pollfd fd{ConnectionNumber(display_), POLLIN, 0};
            if (poll(&fd, 1, int(left.count())) < 0 && errno != EINTR) return false;
        }
        XNextEvent(display_, &event);
        return true;
    }

    Display* display_;
    Window window_ = None;
    Atom property_ = None, incr_ = None;
};

}  // namespace

Result<void> SelectionIntake::refuse(std::size_t bytes) const { return too_large(std::to_string(bytes), max_bytes_); }

Result<void> SelectionIntake::announce(std::size_t bytes) {
    announced_ = bytes;
    if (bytes > max_bytes_) return too_large("at least " + std::to_string(bytes), max_bytes_);
    return {};
}

Result<void> SelectionIntake::take(std::span<const std::uint8_t> piece) {
    if (piece.size() > max_bytes_ - bytes_.size()) return refuse(bytes_.size() + piece.size());
    bytes_.append(reinterpret_cast<const char*>(piece.data()), piece.size());
    return {};
}

Result<std::optional<std::string>> read_clipboard_target(const std::string& target, std::size_t max_bytes,
                                                         const TransferWatch& watch) {
    Requestor requestor;
    if (!requestor.connected() || !requestor.ask(target)) return std::nullopt;
    auto first = requestor.take_property();
    if (!first) return std::nullopt;
    SelectionIntake intake(max_bytes);
    const auto bytes_of = [](const std::string& s) {
        return std::span(reinterpret_cast<const std::uint8_t*>(s.data()), s.size());
    };
    if (first->type != requestor.incr()) {
        if (auto taken = intake.take(bytes_of(first->bytes)); !taken) return fail(std::move(taken.error()));
        return intake.take_bytes();
    }
    if (auto announced = intake.announce(first->incr_size); !announced) return fail(std::move(announced.error()));
    if (watch) watch(intake.progress());
    // Each piece is taken off the window, which asks for the next; an empty one ends the transfer.
    while (requestor.wait_for_piece()) {
        auto piece = requestor.take_property();
        if (!piece) return std::nullopt;
        if (piece->type == None) continue;  // a notice of the property before, already taken
        if (piece->bytes.empty()) return intake.take_bytes();
        if (auto taken = intake.take(bytes_of(piece->bytes)); !taken) return fail(std::move(taken.error()));
        if (watch) watch(intake.progress());
    }
    return std::nullopt;  // the owner stopped answering
}

}  // namespace kivo::platform
