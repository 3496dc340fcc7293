#pragma once
// Reading the clipboard's content for one target over a connection of our
// own, so that a transfer can be watched, bounded and cut short. The owner of
// a large content sends it in pieces (the X selection's incremental
// transfer), announcing at least how many bytes are coming; a content sent in
// one piece has its length read before its bytes. A content whose announced
// size, length or received bytes pass the limit is refused at that moment,
// not after all of it arrived, and its bytes go to memory set aside once and
// handed back to the system when they go.

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "core/error.hpp"
#include "core/unique_fd.hpp"

namespace kivo::platform {

// How far a transfer has come: bytes received, and the size the owner
// announced (0 when it sends everything at once or said nothing).
struct TransferProgress {
    std::size_t received = 0;
    std::size_t announced = 0;
};
using TransferWatch = std::function<void(TransferProgress)>;

// Why a transfer that the owner began did not end with the content. An
// owner that goes away (its window or program gone, or another owner taking
// the clipboard) has stopped sending, and is known to at once.
inline constexpr std::string_view kOwnerSilent = "The clipboard's owner did not answer";
inline constexpr std::string_view kOwnerStopped = "The clipboard's owner stopped sending the picture";
inline constexpr std::string_view kOwnerTooSlow = "The clipboard's owner is too slow sending the picture";
// Why the list of targets was refused: longer than any owner needs.
inline constexpr std::string_view kTooManyFormats = "The clipboard offers too many formats";

// What a content past its limit is refused as: `amount` says how many bytes
// came or were announced ("at least 70000"), `max_bytes` is the limit.
using TooLarge = Error (*)(std::string_view amount, std::size_t max_bytes);
// "Clipboard picture too large" or "Clipboard text too large", the cause
// naming the amount and the limit, each in its own unit.
Error picture_too_large(std::string_view amount, std::size_t max_bytes);
Error text_too_large(std::string_view amount, std::size_t max_bytes);

// The bytes of one transfer: address space for the limit set aside once (no
// copy as the content grows, pages taken only as bytes arrive) and given
// back to the system whole when they go, so nothing of a large paste stays
// with the process.
class TransferBytes {
public:
    TransferBytes() = default;
    ~TransferBytes();
    TransferBytes(TransferBytes&& other) noexcept;
    TransferBytes& operator=(TransferBytes&& other) noexcept;
    TransferBytes(const TransferBytes&) = delete;
    TransferBytes& operator=(const TransferBytes&) = delete;

    // Room for up to `capacity` bytes, none of it touched yet.
    static Result<TransferBytes> reserve(std::size_t capacity);

    std::size_t size() const { return size_; }
    std::size_t capacity() const { return capacity_; }
    std::span<const std::uint8_t> bytes() const { return {data_, size_}; }
    std::string_view view() const { return {reinterpret_cast<const char*>(data_), size_}; }
    // Appends within the capacity; false (and nothing appended) past it.
    bool append(std::span<const std::uint8_t> piece);

private:
    void release();

    std::uint8_t* data_ = nullptr;
    std::size_t size_ = 0, capacity_ = 0;
};

// The bytes of one transfer, taken piece by piece within a limit.
class SelectionIntake {
public:
    explicit SelectionIntake(std::size_t max_bytes, TooLarge too_large = picture_too_large)
        : max_bytes_(max_bytes), too_large_(too_large) {}
    // The owner says at least `bytes` are coming; past the limit, refused at once.
    Result<void> announce(std::size_t bytes);
    // A piece of `bytes` is coming: refused, before it is read, when it would
    // take the content past the limit.
    Result<void> expect(std::size_t bytes) const;
    // A piece of the content; refused as soon as the content passes the limit.
    Result<void> take(std::span<const std::uint8_t> piece);
    TransferProgress progress() const { return {bytes_.size(), announced_}; }
    TransferBytes take_bytes() { return std::move(bytes_); }

private:
    Result<void> refuse(std::size_t bytes) const;
    // The memory for the whole limit, set aside at the first piece.
    Result<void> set_aside();

    std::size_t max_bytes_;
    TooLarge too_large_;
    std::size_t announced_ = 0;
    TransferBytes bytes_;
};

// Cuts a transfer short from another thread: the transfer waiting on it
// returns at once (with no content), and any later one does not start.
class TransferStop {
public:
    TransferStop();
    void stop();
    bool stopped() const;
    // Readable once stopped (for poll).
    int fd() const { return fd_.get(); }

private:
    UniqueFd fd_;
};

// How long an owner may keep a transfer waiting: for each answer or piece
// the transfer waits for (other events do not count), and for the whole.
struct TransferTimes {
    std::chrono::milliseconds patience = std::chrono::seconds(10);
    std::chrono::milliseconds whole = std::chrono::seconds(60);
};

// The clipboard's content for `target` (such as "image/png"): none when the
// clipboard holds nothing for it; refused as `too_large` says when it passes
// `max_bytes`, and with one of the texts above when its owner does not
// answer, stops sending half-way or takes longer than `times` allow. `watch`
// hears of every piece of a transfer in pieces. Any thread but the UI's; X11
// on its own connection.
Result<std::optional<TransferBytes>> read_clipboard_target(const std::string& target, std::size_t max_bytes,
                                                           const TransferWatch& watch = {},
                                                           const TransferStop* stop = nullptr, TransferTimes times = {},
                                                           TooLarge too_large = picture_too_large);
// Only the first `bytes` of the content (at most), such as a picture's
// header: the transfer ends as soon as they are in, and the rest is never
// asked for, read or kept.
Result<std::optional<TransferBytes>> read_clipboard_head(const std::string& target, std::size_t bytes,
                                                         const TransferStop* stop = nullptr, TransferTimes times = {});
// The names of the targets the clipboard offers, in its order; none without
// an owner; refused as kTooManyFormats past 16384 of them.
Result<std::vector<std::string>> read_clipboard_targets(const TransferStop* stop = nullptr, TransferTimes times = {});

}  // namespace kivo::platform
