/*
 * Plays the owner of an X selection on a thread with its own display connection. The constructor
 * starts serve() and waits for ready_; serve() claims the selection, then loops over X events and
 * timers until the destructor sets quit_ and joins. A request is answered whole, left unanswered,
 * or begun with an INCR announcement, after which each deletion of the property by the asker
 * schedules one more piece. Results reach the test's thread through atomics, while script_ is only
 * read once the thread runs.
 */
#include "test_support/clipboard_owner.hpp"

#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <poll.h>

#include <algorithm>
#include <chrono>
#include <optional>

namespace kivo::test_support {

namespace {

// The window asking, where the owner writes.
struct Asker {
    Window window = None;
    Atom property = None;
    Atom type = None;
    // Also the index of the next piece: times script_.piece it gives the offset into the content.
    std::size_t sent = 0;  // pieces
    bool done = false;
    // Empty while no piece is owed: set when the asker deletes the property, reset just before the
    // piece is sent.
    std::optional<std::chrono::steady_clock::time_point> next;  // when the next piece is due
};

int ignore_errors(Display*, XErrorEvent*) { return 0; }  // askers vanish while they are served

}  // namespace

ClipboardOwner::ClipboardOwner(std::string display, OwnerScript script) : script_(std::move(script)) {
    // Started in the body, when the members serve() uses are already initialised.
    thread_ = std::thread([this, display = std::move(display)] { serve(display); });
    while (!ready_) std::this_thread::yield();
}

ClipboardOwner::~ClipboardOwner() {
    // The loop looks at quit_ once a round and sleeps at most 5 ms, so the join is short. It must
    // come before the members go, as the thread uses them.
    quit_ = true;
    thread_.join();
}

void ClipboardOwner::serve(std::string display_name) {
    Display* display = XOpenDisplay(display_name.c_str());
    if (!display) {
        // Set on failure too, or the constructor would spin for ever; owns_ stays false.
        ready_ = true;
        return;
    }
    // Xlib's default handler ends the process on an error such as BadWindow. The handler is
    // process-wide, so it covers the other connections of the test as well.
    XSetErrorHandler(ignore_errors);
    const Window window = XCreateSimpleWindow(display, DefaultRootWindow(display), 0, 0, 1, 1, 0, 0, 0);
    const Atom clipboard = XInternAtom(display, script_.selection.c_str(), False);
    const Atom targets = XInternAtom(display, "TARGETS", False);
    const Atom incr = XInternAtom(display, "INCR", False);
    const Atom touched = XInternAtom(display, "KIVO_TEST_TOUCHED", False);
    // One request for all the names: an owner may offer many thousands.
    std::vector<char*> names;
    for (const std::string& name : script_.targets) names.push_back(const_cast<char*>(name.c_str()));
    // Slot 0 holds TARGETS itself and the script's names follow from slot 1, so two names make a
    // list of three atoms.
    std::vector<Atom> offered(names.size() + 1, targets);
    if (!names.empty()) XInternAtoms(display, names.data(), int(names.size()), False, offered.data() + 1);
    XSetSelectionOwner(display, clipboard, window, CurrentTime);
    XSync(display, False);
    // Asked back from the server after the claim, and stored before ready_, so owns() is settled
    // when the constructor returns.
    owns_ = XGetSelectionOwner(display, clipboard) == window;
    ready_ = true;

    std::optional<Asker> asker;
    std::chrono::steady_clock::time_point touch_until;
    // Writes to the current asker's property, so asker must be set. Items are bytes for format 8,
    // but Xlib reads format 32 data as an array of long, whatever the size of long.
    const auto put = [&](Atom type, int format, const void* data, int items) {
        XChangeProperty(display, asker->window, asker->property, type, format, PropModeReplace,
                        static_cast<const unsigned char*>(data), items);
    };
    // With 2500 bytes of content and pieces of 1000, it sends 1000, 1000 and 500 bytes, then an
    // empty property, which ends an INCR transfer and sets done. When endless, the fourth offset,
    // 3000, wraps to 500, so non-empty content never reaches that end.
    const auto next_piece = [&] {
        if (asker->sent >= script_.silent_after) return;
        const std::string& c = script_.content;
        std::size_t at = asker->sent * script_.piece;
        if (script_.endless && !c.empty()) at %= c.size();
        const std::size_t n = at < c.size() ? std::min(script_.piece, c.size() - at) : 0;
        // The offset can lie past the content (3000 of 2500 above), so it is clamped to keep the
        // pointer in range.
        put(asker->type, 8, c.data() + std::min(at, c.size()), int(n));
        ++asker->sent;
        ++pieces_;
        asker->done = n == 0;
    };
    while (!quit_) {
        while (XPending(display)) {
            XEvent event;
            XNextEvent(display, &event);
            if (event.type == SelectionRequest) {
                const XSelectionRequestEvent& request = event.xselectionrequest;
                XSelectionEvent notify{};
                notify.type = SelectionNotify;
                notify.requestor = request.requestor;
                notify.selection = request.selection;
                notify.target = request.target;
                notify.time = request.time;
                // Old clients may leave the property as None; the ICCCM convention is then to use
                // the target atom as the property name.
                notify.property = request.property == None ? request.target : request.property;
                const bool is_offered = std::find(offered.begin(), offered.end(), request.target) != offered.end();
                if (request.target == targets) {
                    XChangeProperty(display, request.requestor, notify.property, XA_ATOM, 32, PropModeReplace,
                                    reinterpret_cast<const unsigned char*>(offered.data()), int(offered.size()));
                } else if (!is_offered) {
                    // A SelectionNotify with property None tells the asker that the conversion was
                    // refused.
                    notify.property = None;
                } else {
                    ++requests_;
                    // There is one slot: a newer request replaces the earlier asker and starts
                    // again from piece 0.
                    asker = Asker{request.requestor, notify.property, request.target};
                    touch_until = std::chrono::steady_clock::now() + script_.touch_for;
                    if (script_.answer == OwnerScript::Answer::Never) {
                        // No answer, ever: it waits until its window goes.
                        XSelectInput(display, request.requestor, StructureNotifyMask);
                        XFlush(display);
                        waiting_ = true;
                        // Skips the SelectionNotify below, which is the answer the asker waits
                        // for.
                        continue;
                    }
                    if (script_.answer == OwnerScript::Answer::Whole) {
                        put(request.target, 8, script_.content.data(), int(script_.content.size()));
                    } else {
                        // Selected before the INCR property is written, so that the asker's
                        // deletion of it, the signal for the first piece, is not missed.
                        XSelectInput(display, request.requestor, PropertyChangeMask);
                        const long announced = long(script_.announced);
                        put(incr, 32, &announced, 1);
                    }
                }
                XSendEvent(display, request.requestor, False, NoEventMask, reinterpret_cast<XEvent*>(&notify));
                XFlush(display);
            } else if (event.type == DestroyNotify && asker && event.xdestroywindow.window == asker->window) {
                waiting_ = false;
            } else if (event.type == PropertyNotify && asker && event.xproperty.window == asker->window &&
                       event.xproperty.atom == asker->property && event.xproperty.state == PropertyDelete &&
                       script_.answer == OwnerScript::Answer::InPieces && !script_.touch_instead && !asker->done) {
                // Only deletions get here; the owner's own writes to the property arrive as
                // PropertyNewValue. With a pace of 0 the piece goes out in this same round.
                asker->next = std::chrono::steady_clock::now() + script_.pace;
            }
        }
        if (asker && asker->next && std::chrono::steady_clock::now() >= *asker->next) {
            asker->next.reset();
            next_piece();
            XFlush(display);
        }
        // Changes an unrelated property about every 5 ms, so the asker sees events on its window
        // without its transfer moving on.
        if (asker && script_.touch_instead && std::chrono::steady_clock::now() < touch_until) {
            const long now = long(std::chrono::steady_clock::now().time_since_epoch().count());
            XChangeProperty(display, asker->window, touched, XA_INTEGER, 32, PropModeReplace,
                            reinterpret_cast<const unsigned char*>(&now), 1);
            XFlush(display);
        }
        pollfd fd{ConnectionNumber(display), POLLIN, 0};
        // The timeout matters because quit_, a due piece and the next touch come without any X
        // event to wake the poll.
        poll(&fd, 1, 5);
    }
    XDestroyWindow(display, window);
    XCloseDisplay(display);
}

}  // namespace kivo::test_support
