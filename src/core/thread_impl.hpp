#pragma once
// The template half of thread.hpp: how spawn() runs a body and turns a fatal
// error inside it into a failed join.

#include <type_traits>
#include <utility>

#include "core/fatal.hpp"

namespace kivo {

namespace detail {

// Names the calling thread (thread-local and OS name) and marks it as one of
// ours, so that a fatal error in it unwinds to spawn() instead of ending the process.
void enter_spawned_thread(const std::string& name);
bool in_spawned_thread();
// current_thread_name() without allocating (cut to 63 bytes), for signal handlers.
const char* thread_name_for_signal();

// "{name} panicked" ("thread panicked" when unnamed) with the report as its cause.
Error panic_error(const std::string& thread_name, const FatalInfo& info);

}  // namespace detail

// The thread drops its reference to the slot once the body has returned or
// failed, so a lone owner means the result is there. join() still does the
// synchronising wait before the value is read.
template <typename T>
bool JoinHandle<T>::finished() const {
    return !slot_ || slot_.use_count() <= 1;
}

template <typename Fn>
auto spawn(std::string name, Fn fn) {
    using T = std::invoke_result_t<Fn&>;
    auto slot = std::make_shared<std::optional<Result<T>>>();
    std::thread thread([name, slot, fn = std::move(fn)]() mutable {
        detail::enter_spawned_thread(name);
        {
            // The body and whatever it captured are gone before the slot is released.
            Fn body = std::move(fn);
            try {
                if constexpr (std::is_void_v<T>) {
                    body();
                    slot->emplace();
                } else {
                    slot->emplace(body());
                }
            } catch (const Panic& panic) {
                slot->emplace(std::unexpected(detail::panic_error(name, panic.info)));
            }
        }
        slot.reset();
    });
    return JoinHandle<T>(std::move(thread), std::move(slot), std::move(name));
}

}  // namespace kivo
