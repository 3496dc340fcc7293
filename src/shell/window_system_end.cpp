#include "shell/window_system_end.hpp"

#include <GLFW/glfw3.h>

#include "core/channel.hpp"
#include "core/log.hpp"
#include "core/thread.hpp"
#include "shell/x11_window.hpp"

namespace kivo::shell {

void end_window_system() {
    const auto handoff = x11::pending_clipboard_handoff();
    if (!handoff) {
        glfwTerminate();
        return;
    }
    // GLFW's wait runs on this thread inside glfwTerminate: a watch on
    // another ends it once the patience is out.
    auto [ended, ended_rx] = channel<bool>();
    auto watch = spawn("clipboard handoff", [handoff = *handoff, ended_rx = std::move(ended_rx)]() mutable {
        if (auto heard = ended_rx.recv_timeout(kClipboardHandoffPatience);
            heard || heard.error() != RecvTimeoutError::Timeout)
            return;
        log::target("kivo::shell")
            ->warn("the clipboard manager did not take the clipboard within {} s: ending without it",
                   kClipboardHandoffPatience.count());
        x11::end_clipboard_handoff(handoff);
    });
    glfwTerminate();
    ended.send(true);
    (void)watch.join();
}

}  // namespace kivo::shell
