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
        ended_ = ended_promise_.get_future();
        thread_ = spawn("desktop", [this, started] {
            body(*started);
            ended_promise_.set_value();
        });
    }

    bool stop(std::chrono::milliseconds patience) {
        const auto deadline = std::chrono::steady_clock::now() + patience;
        {
            std::lock_guard lock(mutex_);
            stopping_ = true;
            queue_.clear();
        }
        // Ends gtk_main whether it runs already or is entered later: the
        // source waits in the default context until the loop dispatches it.
        g_idle_add_full(G_PRIORITY_HIGH, &GtkDesktop::quit_main_loop, nullptr, nullptr);
        if (ended_.wait_until(deadline) != std::future_status::ready) return false;
        (void)thread_.join();
        return true;
    }

    // Tasks given before GTK is up wait in the queue; they run once it is,
    // and never when it could not start.
    void run(std::function<void()> fn) override {
        if (known_unavailable()) return;
        std::lock_guard lock(mutex_);
        if (stopping_) return;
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
        if (stopping()) return;
        gtk_main();
    }

    bool stopping() {
        std::lock_guard lock(mutex_);
        return stopping_;
    }

    static gboolean quit_main_loop(gpointer) {
        if (gtk_main_level() > 0) gtk_main_quit();
        return G_SOURCE_REMOVE;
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
    bool stopping_ = false;
    std::promise<void> ended_promise_;
    std::future<void> ended_;
    JoinHandle<void> thread_;
};

// Set once the thread has been started, so that stopping never starts it.
std::atomic<GtkDesktop*> started_instance = nullptr;

GtkDesktop& instance() {
    // Never destroyed: stop_desktop() ends its thread before the exit handlers.
    static GtkDesktop* desktop = [] {
        auto* made = new GtkDesktop();
        started_instance = made;
        return made;
    }();
    return *desktop;
}

}  // namespace

void start_desktop() { (void)instance(); }

DesktopThread& desktop() { return instance(); }

bool stop_desktop(std::chrono::milliseconds patience) {
    GtkDesktop* running = started_instance.load();
    return running == nullptr || running->stop(patience);
}

}  // namespace kivo::platform
