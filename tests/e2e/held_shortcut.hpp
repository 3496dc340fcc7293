#pragma once
// Another X client that holds Ctrl+Alt with one key for itself, as a desktop's
// own shortcut daemon does: a passive grab on the root window, made before
// the test starts kivo, and the presses it is given counted.

#include <string>

typedef struct _XDisplay Display;

namespace kivo::e2e {

class HeldShortcut {
public:
    // Ctrl+Alt with the key of `keysym` ("c", "p"), on its own connection to `display`.
    HeldShortcut(const std::string& display, const std::string& keysym);
    ~HeldShortcut();
    HeldShortcut(const HeldShortcut&) = delete;
    HeldShortcut& operator=(const HeldShortcut&) = delete;

    // Connected, and the server has the grab.
    bool held() const { return held_; }
    // The presses of the combination the server gave this client since last asked.
    int take_presses();

private:
    Display* display_ = nullptr;
    bool held_ = false;
};

}  // namespace kivo::e2e
