#pragma once
// Named worker threads whose fatal errors come back from join() as errors.

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <thread>

#include "core/error.hpp"

namespace kivo {

namespace detail {
void set_thread_name(const std::string& name);  // for current_thread_name()
}

template <typename T>
class JoinHandle {
public:
    JoinHandle() = default;
    JoinHandle(std::thread t, std::shared_ptr<std::optional<Result<T>>> slot, std::string name)
        : thread_(std::move(t)), slot_(std::move(slot)), name_(std::move(name)) {}
    JoinHandle(JoinHandle&&) noexcept = default;
    JoinHandle& operator=(JoinHandle&&) noexcept = default;
    ~JoinHandle() {
        if (thread_.joinable()) thread_.detach();
    }

    // Waits for the thread. A fatal error inside it gives "{name} panicked"
    // (or "thread panicked" for an unnamed thread), with the report as cause.
    Result<T> join() {
        if (thread_.joinable()) thread_.join();
        return std::move(**slot_);
    }
    bool joinable() const { return thread_.joinable(); }
    bool finished() const;  // the body has returned or failed (without blocking)
    void detach() { thread_.detach(); }
    const std::string& name() const { return name_; }

private:
    std::thread thread_;
    std::shared_ptr<std::optional<Result<T>>> slot_;
    std::string name_;
};

// Starts `fn` on a new thread named `name` ("" for an unnamed thread).
// `fn` returns T (void allowed); the handle is JoinHandle<T>.
template <typename Fn>
auto spawn(std::string name, Fn fn);

}  // namespace kivo

#include "core/thread_impl.hpp"
