#pragma once
// Another program holding the keyboard, as a password prompt or a screen
// locker does: every key goes to it while it holds it, whatever window has
// the focus. It grabs on its own connection, by the core protocol or by
// XInput2, on the root or on a small window of its own that it shows first.

#include <string>

typedef struct _XDisplay Display;

namespace kivo::test_support {

class KeyboardGrabber {
public:
    enum class Kind { CoreOnRoot, CoreOnOwnWindow, XInput2OnOwnWindow };

    // On `display` ($DISPLAY when empty).
    explicit KeyboardGrabber(Kind kind, const std::string& display = {});
    ~KeyboardGrabber();
    KeyboardGrabber(const KeyboardGrabber&) = delete;
    KeyboardGrabber& operator=(const KeyboardGrabber&) = delete;

    // True once the server has given it the keyboard.
    bool grab();
    void release();

private:
    Kind kind_;
    Display* display_ = nullptr;
    unsigned long window_ = 0;
};

const char* kind_name(KeyboardGrabber::Kind kind);

}  // namespace kivo::test_support
