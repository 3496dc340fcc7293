#pragma once
// Synthetic pointer moves and wheel notches through XTest, on a connection
// owned by the object (one per worker thread that drives the page).

#include <cstdint>
#include <memory>

#include "core/error.hpp"

namespace kivo::platform {

class XTestInput {
public:
    // Fails when the display cannot be opened or has no XTest extension.
    static Result<XTestInput> open();

    XTestInput(XTestInput&&) noexcept;
    XTestInput& operator=(XTestInput&&) noexcept;
    ~XTestInput();

    // Absolute pixels of the whole X screen.
    Result<void> move_pointer(std::int32_t x, std::int32_t y);
    // One wheel event of `delta` / 120 notches: negative scrolls down (button 5), positive up (button 4).
    Result<void> wheel(std::int32_t delta);

private:
    struct Connection;
    explicit XTestInput(std::unique_ptr<Connection> c);
    std::unique_ptr<Connection> connection_;
};

}  // namespace kivo::platform
