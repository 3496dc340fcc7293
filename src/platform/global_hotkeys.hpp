#pragma once
// System-wide hot keys: passive key grabs on the root window, made on an X
// connection that belongs to the hot-key thread alone. Presses and releases
// of grabbed keys are reported on that thread.

#include <cstdint>
#include <functional>
#include <memory>
#include <set>
#include <string_view>

#include "core/error.hpp"

namespace kivo::platform {

struct HotkeyModifiers {
    bool shift = false;
    bool control = false;
    bool alt = false;
    bool super = false;
};

class GlobalHotkeys {
public:
    // Called on the hot-key thread for every press and release of a grabbed
    // key (auto-repeat left out), with the id the key was grabbed under.
    using EventHandler = std::function<void(std::uint32_t id, bool pressed)>;
    // Called on the hot-key thread when a change of keyboard layout changed
    // which keys are held: a key went to a place another client holds, or
    // came back to one that is free. not_held() says which keys are held now;
    // the handler itself must not call into the facility.
    using HeldChangeHandler = std::function<void()>;

    // Connects to the display and starts the thread; fails with the reason
    // when there is no display.
    static Result<std::unique_ptr<GlobalHotkeys>> start(EventHandler on_event,
                                                         HeldChangeHandler on_held_change = {});

    virtual ~GlobalHotkeys() = default;

    // Grabs the key (a key code name such as "KeyC", "Digit5", "F12") with
    // these modifiers, whatever the state of CapsLock and NumLock. False when
    // another client holds the combination or the key is not on the keyboard.
    virtual bool grab(std::uint32_t id, HotkeyModifiers modifiers, std::string_view key) = 0;
    // Releases what grab() took under `id`; an unknown id is ignored.
    virtual void ungrab(std::uint32_t id) = 0;
    // The ids asked for with grab() and not ungrabbed whose keys are not held
    // now. A key is wanted until ungrab(): one refused, or lost to another
    // client when the layout moved it, is taken whenever a later layout puts
    // it where it is free. A facility that never calls on_held_change has
    // nothing to add to grab()'s answers.
    virtual std::set<std::uint32_t> not_held() { return {}; }

    // False once the connection to the display is lost: grabs then do
    // nothing and no key reaches the handler any more. A facility that cannot
    // lose one is always connected.
    virtual bool connected() const { return true; }
};

}  // namespace kivo::platform
