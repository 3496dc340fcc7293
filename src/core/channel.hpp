#pragma once
// Channels between threads: any number of senders, one receiver. The receiver
// sees "disconnected" once every sender is gone and the queue is empty; a
// sender sees it once the receiver is gone.

#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <deque>
#include <expected>
#include <memory>
#include <mutex>
#include <optional>

namespace kivo {

enum class TrySendError { Full, Disconnected };
enum class TryRecvError { Empty, Disconnected };
enum class RecvTimeoutError { Timeout, Disconnected };

namespace detail {

template <typename T>
struct ChannelState {
    std::mutex mutex;
    std::condition_variable readable;
    std::condition_variable writable;
    std::deque<T> queue;
    std::size_t capacity = 0;  // 0: unbounded
    std::size_t senders = 0;
    bool receiver_alive = true;

    bool full() const { return capacity != 0 && queue.size() >= capacity; }
};

}  // namespace detail

template <typename T>
class Sender {
public:
    Sender() = default;
    explicit Sender(std::shared_ptr<detail::ChannelState<T>> s) : state_(std::move(s)) { attach(); }
    Sender(const Sender& o) : state_(o.state_) { attach(); }
    Sender(Sender&& o) noexcept : state_(std::move(o.state_)) {}
    Sender& operator=(Sender o) noexcept {
        std::swap(state_, o.state_);
        return *this;
    }
    ~Sender() { detach(); }

    // Blocks while a bounded channel is full. False when the receiver is gone.
    bool send(T value) const {
        std::unique_lock lock(state_->mutex);
        state_->writable.wait(lock, [&] { return !state_->receiver_alive || !state_->full(); });
        if (!state_->receiver_alive) return false;
        state_->queue.push_back(std::move(value));
        state_->readable.notify_one();
        return true;
    }

    std::expected<void, TrySendError> try_send(T value) const {
        std::lock_guard lock(state_->mutex);
        if (!state_->receiver_alive) return std::unexpected(TrySendError::Disconnected);
        if (state_->full()) return std::unexpected(TrySendError::Full);
        state_->queue.push_back(std::move(value));
        state_->readable.notify_one();
        return {};
    }

    bool valid() const { return state_ != nullptr; }

    // True while a bounded channel holds all it takes: a value made now for
    // `try_send` would be refused unless the receiver takes one first.
    bool full() const {
        std::lock_guard lock(state_->mutex);
        return state_->full();
    }

    // False once the receiver is gone: work for it can be skipped.
    bool receiver_alive() const {
        if (!state_) return false;
        std::lock_guard lock(state_->mutex);
        return state_->receiver_alive;
    }

private:
    void attach() {
        if (!state_) return;
        std::lock_guard lock(state_->mutex);
        ++state_->senders;
    }
    void detach() {
        if (!state_) return;
        std::lock_guard lock(state_->mutex);
        if (--state_->senders == 0) state_->readable.notify_all();
        state_.reset();
    }

    std::shared_ptr<detail::ChannelState<T>> state_;
};

template <typename T>
class Receiver {
public:
    Receiver() = default;
    explicit Receiver(std::shared_ptr<detail::ChannelState<T>> s) : state_(std::move(s)) {}
    Receiver(Receiver&&) noexcept = default;
    Receiver& operator=(Receiver&& o) noexcept {
        close();
        state_ = std::move(o.state_);
        return *this;
    }
    Receiver(const Receiver&) = delete;
    Receiver& operator=(const Receiver&) = delete;
    ~Receiver() { close(); }

    // Waits for a value; none once every sender is gone and nothing is queued.
    std::optional<T> recv() {
        std::unique_lock lock(state_->mutex);
        state_->readable.wait(lock, [&] { return !state_->queue.empty() || state_->senders == 0; });
        return pop(lock);
    }

    std::expected<T, TryRecvError> try_recv() {
        std::unique_lock lock(state_->mutex);
        if (auto v = pop(lock)) return std::move(*v);
        return std::unexpected(state_->senders == 0 ? TryRecvError::Disconnected : TryRecvError::Empty);
    }

    template <typename Rep, typename Period>
    std::expected<T, RecvTimeoutError> recv_timeout(std::chrono::duration<Rep, Period> timeout) {
        std::unique_lock lock(state_->mutex);
        state_->readable.wait_for(lock, timeout,
                                  [&] { return !state_->queue.empty() || state_->senders == 0; });
        if (auto v = pop(lock)) return std::move(*v);
        return std::unexpected(state_->senders == 0 ? RecvTimeoutError::Disconnected
                                                    : RecvTimeoutError::Timeout);
    }

    bool valid() const { return state_ != nullptr; }

private:
// GCC 12 at -O2 takes the member an expected or optional does not hold for
// read when such a value is moved out of the queue (a false report; the move
// reads only the member that is there).
#if defined(__GNUC__) && !defined(__clang__)
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wmaybe-uninitialized"
#pragma GCC diagnostic ignored "-Wuninitialized"
#endif
    std::optional<T> pop(std::unique_lock<std::mutex>&) {
        if (state_->queue.empty()) return std::nullopt;
        std::optional<T> v(std::in_place, std::move(state_->queue.front()));
        state_->queue.pop_front();
        state_->writable.notify_one();
        return v;
    }
#if defined(__GNUC__) && !defined(__clang__)
#pragma GCC diagnostic pop
#endif
    void close() {
        if (!state_) return;
        std::lock_guard lock(state_->mutex);
        state_->receiver_alive = false;
        state_->writable.notify_all();
    }

    std::shared_ptr<detail::ChannelState<T>> state_;
};

template <typename T>
struct Channel {
    Sender<T> sender;
    Receiver<T> receiver;
};

// An unbounded channel.
template <typename T>
Channel<T> channel() {
    auto s = std::make_shared<detail::ChannelState<T>>();
    return {Sender<T>(s), Receiver<T>(s)};
}

// A channel that holds at most `capacity` values (at least 1).
template <typename T>
Channel<T> bounded_channel(std::size_t capacity) {
    auto s = std::make_shared<detail::ChannelState<T>>();
    s->capacity = capacity == 0 ? 1 : capacity;
    return {Sender<T>(s), Receiver<T>(s)};
}

}  // namespace kivo
