#pragma once
// Holds a picture change's work on its worker until the test lets it go, and
// hears the worker wake the UI once its result is on the way.

#include <atomic>
#include <latch>
#include <memory>

#include "core/channel.hpp"
#include "core/waker.hpp"
#include "editor/editor.hpp"

namespace kivo::editor::testing {

class PictureGate {
public:
    // The same change, its work waiting at the gate first.
    PictureChange hold(PictureChange change) const {
        change.work = [open = open_, work = std::move(change.work)](const RgbaImage& old) {
            open->wait();
            return work(old);
        };
        return change;
    }
    Waker waker() const {
        return Waker([woke = ends_.sender](std::chrono::milliseconds) mutable { woke.send(1); });
    }
    // Lets the work through; once is enough, more is harmless.
    void release() const {
        if (!released_->exchange(true)) open_->count_down();
    }
    // Until the worker has sent its result and woken the UI.
    void wait_woken() { (void)ends_.receiver.recv(); }
    // Whether a wake came (without waiting).
    bool woken() { return ends_.receiver.try_recv().has_value(); }

private:
    std::shared_ptr<std::latch> open_ = std::make_shared<std::latch>(1);
    std::shared_ptr<std::atomic<bool>> released_ = std::make_shared<std::atomic<bool>>(false);
    Channel<int> ends_ = channel<int>();
};

}  // namespace kivo::editor::testing
