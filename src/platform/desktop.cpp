#include "platform/desktop.hpp"

#include <atomic>
#include <chrono>
#include <deque>
#include <future>
#include <mutex>
#include <thread>

#include <X11/Xlib.h>
#include <gtk/gtk.h>

#include "core/log.hpp"
#include "core/thread.hpp"
#include "platform/x11_display.hpp"

namespace kivo::platform {

namespace {

class GtkDesktop final : public DesktopThread {
public:
    GtkDesktop() {
        // Xlib must know about threads before its first connection, and GTK
        // here and the window system on the main thread each keep one. The
        // window system's start tells it too when that comes first.
        XInitThreads();
        // GTK starts beside the caller, which learns whether it did only
        // when it first needs to know.
        auto started = std::make_shared<std::promise<bool>>();
        available_ = started->get_future().share();
        spawn("desktop", [this, started] { body(*started); }).detach();
    }

    // Tasks given before GTK is up wait in the queue; they run once it is,
    // and never when it could not start.
    void run(std::function<void()> fn) override {
        if (known_unavailable()) return;
        std::lock_guard lock(mutex_);
        queue_.push_back(std::move(fn));
        if (scheduled_) return;
        scheduled_ = true;
        g_idle_add_full(G_PRIORITY_DEFAULT, &GtkDesktop::drain, this, nullptr);
    }

    bool on_desktop_thread() const override { return std::this_thread::get_id() == thread_id_; }
    bool available() const override { return available_.get(); }

private:
    void body(std::promise<bool>& started) {
        thread_id_ = std::this_thread::get_id();
        gdk_set_allowed_backends("x11");
        bool gtk_started = false;
        {
            std::lock_guard lock(x11::connection_lock());
            gtk_started = gtk_init_check(nullptr, nullptr);
        }
        if (!gtk_started) {
            log::target("kivo::platform")->warn("desktop services unavailable: GTK could not start");
            started.set_value(false);
            return;
        }
        started.set_value(true);
        gtk_main();
    }

    // Runs everything queued so far, in order; later tasks schedule another pass.
    static gboolean drain(gpointer self_pointer) {
        auto* self = static_cast<GtkDesktop*>(self_pointer);
        std::deque<std::function<void()>> tasks;
        {
            std::lock_guard lock(self->mutex_);
            tasks.swap(self->queue_);
            self->scheduled_ = false;
        }
        for (auto& task : tasks) task();
        return G_SOURCE_REMOVE;
    }

    bool known_unavailable() const {
        return available_.wait_for(std::chrono::seconds(0)) == std::future_status::ready && !available_.get();
    }

    std::atomic<std::thread::id> thread_id_;
    std::shared_future<bool> available_;
    std::mutex mutex_;
    std::deque<std::function<void()>> queue_;
    bool scheduled_ = false;
};

}  // namespace

void start_desktop() { (void)desktop(); }

DesktopThread& desktop() {
    // Never destroyed: the thread runs until the process ends.
    static GtkDesktop* instance = new GtkDesktop();
    return *instance;
}

}  // namespace kivo::platform
