#include "platform/global_hotkeys.hpp"

#include <X11/keysym.h>
#include <poll.h>
#include <sys/eventfd.h>
#include <xcb/xcb.h>
// xkb.h names a field "explicit", a C++ keyword.
#define explicit explicit_
#include <xcb/xkb.h>
#undef explicit

#include <array>
#include <cerrno>
#include <cstdlib>
#include <deque>
#include <future>
#include <map>
#include <mutex>
#include <optional>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "core/log.hpp"
#include "core/thread.hpp"
#include "core/unique_fd.hpp"
#include "platform/hotkey_layout.hpp"

namespace kivo::platform {

namespace {

struct NamedKey {
    std::string_view name;
    xcb_keysym_t keysym;
};

constexpr std::array<NamedKey, 26> kOtherKeys{{
    {"Minus", XK_minus},         {"Equal", XK_equal},         {"BracketLeft", XK_bracketleft},
    {"BracketRight", XK_bracketright}, {"Backslash", XK_backslash}, {"Semicolon", XK_semicolon},
    {"Quote", XK_apostrophe},    {"Backquote", XK_grave},     {"Comma", XK_comma},
    {"Period", XK_period},       {"Slash", XK_slash},         {"Space", XK_space},
    {"Enter", XK_Return},        {"Tab", XK_Tab},             {"Escape", XK_Escape},
    {"Backspace", XK_BackSpace}, {"Delete", XK_Delete},       {"Insert", XK_Insert},
    {"Home", XK_Home},           {"End", XK_End},             {"PageUp", XK_Prior},
    {"PageDown", XK_Next},       {"ArrowUp", XK_Up},          {"ArrowDown", XK_Down},
    {"ArrowLeft", XK_Left},      {"ArrowRight", XK_Right},
}};

// The X keysym of a key code name.
std::optional<xcb_keysym_t> keysym_of(std::string_view name) {
    if (name.size() == 4 && name.starts_with("Key") && name[3] >= 'A' && name[3] <= 'Z')
        return XK_a + (name[3] - 'A');
    if (name.size() == 6 && name.starts_with("Digit") && name[5] >= '0' && name[5] <= '9')
        return XK_0 + (name[5] - '0');
    if (name.size() >= 2 && name.size() <= 3 && name[0] == 'F') {
        int number = 0;
        for (char c : name.substr(1)) {
            if (c < '0' || c > '9') return std::nullopt;
            number = number * 10 + (c - '0');
        }
        if (number >= 1 && number <= 24) return XK_F1 + (number - 1);
        return std::nullopt;
    }
    for (const NamedKey& key : kOtherKeys)
        if (key.name == name) return key.keysym;
    return std::nullopt;
}

constexpr std::uint16_t kModifierMask =
    XCB_MOD_MASK_SHIFT | XCB_MOD_MASK_CONTROL | XCB_MOD_MASK_1 | XCB_MOD_MASK_4;
// CapsLock and NumLock must not stop a shortcut from working.
constexpr std::array<std::uint16_t, 4> kLockVariants{0, XCB_MOD_MASK_LOCK, XCB_MOD_MASK_2,
                                                     XCB_MOD_MASK_LOCK | XCB_MOD_MASK_2};

std::uint16_t x_modifiers(HotkeyModifiers m) {
    return static_cast<std::uint16_t>((m.shift ? XCB_MOD_MASK_SHIFT : 0) | (m.control ? XCB_MOD_MASK_CONTROL : 0) |
                                      (m.alt ? XCB_MOD_MASK_1 : 0) | (m.super ? XCB_MOD_MASK_4 : 0));
}

struct Grab {
    xcb_keycode_t keycode = 0;  // where the layout had the key when grabbed
    std::uint16_t modifiers = 0;
    xcb_keysym_t keysym = 0;
};

class XcbHotkeys final : public GlobalHotkeys {
public:
    XcbHotkeys(xcb_connection_t* connection, xcb_window_t root, UniqueFd wake, EventHandler on_event,
               HeldChangeHandler on_held_change)
        : connection_(connection),
          root_(root),
          wake_(std::move(wake)),
          on_event_(std::move(on_event)),
          on_held_change_(std::move(on_held_change)) {
        thread_ = spawn("hotkeys", [this] { body(); });
    }

    ~XcbHotkeys() override {
        {
            std::lock_guard lock(mutex_);
            stopping_ = true;
        }
        nudge();
        thread_.join();
        xcb_disconnect(connection_);
    }

    bool grab(std::uint32_t id, HotkeyModifiers modifiers, std::string_view key) override {
        auto keysym = keysym_of(key);
        if (!keysym) return false;
        return on_thread<bool>([this, id, modifiers, keysym = *keysym] { return grab_now(id, modifiers, keysym); })
            .value_or(false);
    }

    void ungrab(std::uint32_t id) override {
        on_thread<bool>([this, id] {
            ungrab_now(id);
            return true;
        });
    }

    std::set<std::uint32_t> not_held() override {
        return on_thread<std::set<std::uint32_t>>([this] { return not_held_now(); }).value_or(std::set<std::uint32_t>{});
    }

    bool connected() const override {
        std::lock_guard lock(mutex_);
        return !ended_;
    }

private:
    // Runs `fn` on the hot-key thread and waits for it; none once the thread has ended.
    template <typename T, typename Fn>
    std::optional<T> on_thread(Fn fn) {
        auto task = std::make_shared<std::packaged_task<T()>>(std::move(fn));
        auto result = task->get_future();
        {
            std::lock_guard lock(mutex_);
            if (ended_) return std::nullopt;
            tasks_.push_back([task] { (*task)(); });
        }
        nudge();
        return result.get();
    }

    void nudge() {
        const std::uint64_t one = 1;
        [[maybe_unused]] auto written = ::write(wake_.get(), &one, sizeof one);
    }

    void body() {
        std::array<pollfd, 2> fds{{{xcb_get_file_descriptor(connection_), POLLIN, 0}, {wake_.get(), POLLIN, 0}}};
        while (true) {
            while (xcb_generic_event_t* event = xcb_poll_for_event(connection_)) {
                handle(event);
                std::free(event);
            }
            if (run_tasks()) break;
            if (xcb_connection_has_error(connection_)) {
                log::target("kivo::platform")->warn("global shortcuts: the X connection was lost");
                break;
            }
            if (::poll(fds.data(), fds.size(), -1) < 0 && errno != EINTR) break;
            if (fds[1].revents & POLLIN) {
                std::uint64_t count = 0;
                [[maybe_unused]] auto read = ::read(wake_.get(), &count, sizeof count);
            }
        }
        // Tasks that arrive from now on are refused; those still queued run.
        std::deque<std::function<void()>> left;
        {
            std::lock_guard lock(mutex_);
            ended_ = true;
            left.swap(tasks_);
        }
        for (auto& task : left) task();
    }

    // Runs the queued tasks; true when the thread is asked to stop.
    bool run_tasks() {
        std::deque<std::function<void()>> tasks;
        bool stop = false;
        {
            std::lock_guard lock(mutex_);
            tasks.swap(tasks_);
            stop = stopping_;
        }
        for (auto& task : tasks) task();
        return stop;
    }

    bool grab_now(std::uint32_t id, HotkeyModifiers modifiers, xcb_keysym_t keysym) {
        ungrab_now(id);
        wanted_[id] = Grab{0, x_modifiers(modifiers), keysym};
        return take(id, wanted_[id]);
    }

    // Grabs the key on the key code that gives it in the layout now.
    bool take(std::uint32_t id, Grab grab) {
        auto keycode = layout_.keycode_of(grab.keysym);
        if (!keycode) return false;
        grab.keycode = *keycode;
        // All the lock variants are asked for before any answer is awaited:
        // one round trip to the server instead of one each.
        std::array<xcb_void_cookie_t, kLockVariants.size()> cookies;
        for (std::size_t i = 0; i < kLockVariants.size(); ++i)
            cookies[i] = xcb_grab_key_checked(connection_, 1, root_, variant_mask(grab, i), grab.keycode,
                                              XCB_GRAB_MODE_ASYNC, XCB_GRAB_MODE_ASYNC);
        std::vector<std::uint16_t> taken;
        for (std::size_t i = 0; i < kLockVariants.size(); ++i) {
            // BadAccess: another client holds this combination.
            if (xcb_generic_error_t* error = xcb_request_check(connection_, cookies[i])) std::free(error);
            else taken.push_back(variant_mask(grab, i));
        }
        if (taken.size() != kLockVariants.size()) {
            for (std::uint16_t done : taken) xcb_ungrab_key(connection_, grab.keycode, root_, done);
            xcb_flush(connection_);
            return false;
        }
        grabs_[id] = grab;
        return true;
    }

    static std::uint16_t variant_mask(const Grab& grab, std::size_t variant) {
        return static_cast<std::uint16_t>(grab.modifiers | kLockVariants[variant]);
    }

    void ungrab_now(std::uint32_t id) {
        wanted_.erase(id);
        release(id);
    }

    // Lets go of the key, still wanted when the layout changes.
    void release(std::uint32_t id) {
        auto found = grabs_.find(id);
        if (found == grabs_.end()) return;
        for (std::size_t i = 0; i < kLockVariants.size(); ++i)
            xcb_ungrab_key(connection_, found->second.keycode, root_, variant_mask(found->second, i));
        xcb_flush(connection_);
        grabs_.erase(found);
    }

    // The keys are where the new layout has them. A key the new layout keeps
    // in its place stays grabbed: letting it go and taking it again would miss
    // a press made in between (a test keyboard switching devices says the
    // layout changed while nothing moved).
    // The owner hears when that changes which keys are held, so that it shows
    // a shortcut lost to another client as not working, and one a later
    // layout frees as working again.
    void grab_again() {
        const std::set<std::uint32_t> before = not_held_now();
        for (const auto& [id, grab] : wanted_) {
            const auto held = grabs_.find(id);
            if (held != grabs_.end() && layout_.keycode_of(grab.keysym) == held->second.keycode) continue;
            release(id);
            held_.clear();
            if (!take(id, grab))
                log::target("kivo::platform")->warn("global shortcuts: shortcut {} is held elsewhere in this layout", id);
        }
        if (on_held_change_ && not_held_now() != before) on_held_change_();
    }

    std::set<std::uint32_t> not_held_now() const {
        std::set<std::uint32_t> ids;
        for (const auto& [id, grab] : wanted_)
            if (!grabs_.contains(id)) ids.insert(id);
        return ids;
    }

    void handle(xcb_generic_event_t* event) {
        if (layout_.changed_by(event)) {
            grab_again();
            return;
        }
        const std::uint8_t type = event->response_type & 0x7f;
        if (type != XCB_KEY_PRESS && type != XCB_KEY_RELEASE) return;
        const auto* key = reinterpret_cast<const xcb_key_press_event_t*>(event);
        const bool pressed = type == XCB_KEY_PRESS;
        if (pressed) {
            // A held key repeats as more presses (detectable auto-repeat):
            // only the first counts.
            if (!held_.insert(key->detail).second) return;
        } else {
            held_.erase(key->detail);
        }
        const std::uint16_t modifiers = key->state & kModifierMask;
        for (const auto& [id, grab] : grabs_) {
            if (grab.keycode == key->detail && grab.modifiers == modifiers) {
                on_event_(id, pressed);
                return;
            }
        }
    }

    xcb_connection_t* connection_;
    xcb_window_t root_;
    UniqueFd wake_;
    EventHandler on_event_;
    HeldChangeHandler on_held_change_;

    // Touched on the hot-key thread only.
    HotkeyLayout layout_{connection_};
    std::map<std::uint32_t, Grab> wanted_;  // every key asked for
    std::map<std::uint32_t, Grab> grabs_;   // those grabbed in the layout now
    std::set<xcb_keycode_t> held_;

    mutable std::mutex mutex_;
    std::deque<std::function<void()>> tasks_;
    bool stopping_ = false;
    bool ended_ = false;
    JoinHandle<void> thread_;
};

// Without it a held key repeats as release-press pairs, which would look like
// fresh presses.
void ask_for_detectable_auto_repeat(xcb_connection_t* connection) {
    std::free(xcb_xkb_use_extension_reply(connection, xcb_xkb_use_extension(connection, 1, 0), nullptr));
    constexpr std::uint32_t flag = XCB_XKB_PER_CLIENT_FLAG_DETECTABLE_AUTO_REPEAT;
    xcb_generic_error_t* error = nullptr;
    auto* reply = xcb_xkb_per_client_flags_reply(
        connection, xcb_xkb_per_client_flags(connection, XCB_XKB_ID_USE_CORE_KBD, flag, flag, 0, 0, 0), &error);
    if (!reply || !(reply->value & flag))
        log::target("kivo::platform")->debug("global shortcuts: no detectable auto-repeat; held keys may repeat");
    std::free(reply);
    std::free(error);
}

}  // namespace

Result<std::unique_ptr<GlobalHotkeys>> GlobalHotkeys::start(EventHandler on_event, HeldChangeHandler on_held_change) {
    int screen_number = 0;
    xcb_connection_t* connection = xcb_connect(nullptr, &screen_number);
    if (xcb_connection_has_error(connection)) {
        xcb_disconnect(connection);
        return fail("cannot open the X display");
    }
    xcb_screen_iterator_t screens = xcb_setup_roots_iterator(xcb_get_setup(connection));
    for (int i = 0; i < screen_number && screens.rem; ++i) xcb_screen_next(&screens);
    if (!screens.rem) {
        xcb_disconnect(connection);
        return fail("the X display has no screen {}", screen_number);
    }
    ask_for_detectable_auto_repeat(connection);
    UniqueFd wake(::eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK));
    if (!wake) {
        const int err = errno;
        xcb_disconnect(connection);
        return std::unexpected(errno_error("creating the wake-up descriptor", err));
    }
    return std::make_unique<XcbHotkeys>(connection, screens.data->root, std::move(wake), std::move(on_event),
                                         std::move(on_held_change));
}

}  // namespace kivo::platform
