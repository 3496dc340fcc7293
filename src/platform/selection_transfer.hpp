#pragma once
// Reading the clipboard's content for one target over a connection of our
// own, so that a large transfer can be watched and cut short. The owner of a
// large content sends it in pieces (the X selection's incremental transfer),
// announcing at least how many bytes are coming: a content whose announced
// size or received bytes pass the limit is refused at that moment, not after
// all of it arrived.

#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <span>
#include <string>

#include "core/error.hpp"

namespace kivo::platform {

// How far a transfer has come: bytes received, and the size the owner
// announced (0 when it sends everything at once or said nothing).
struct TransferProgress {
    std::size_t received = 0;
    std::size_t announced = 0;
};
using TransferWatch = std::function<void(TransferProgress)>;

// The bytes of one transfer, taken piece by piece within a limit.
class SelectionIntake {
public:
    explicit SelectionIntake(std::size_t max_bytes) : max_bytes_(max_bytes) {}
    // The owner says at least `bytes` are coming; past the limit, refused at once.
    Result<void> announce(std::size_t bytes);
    // A piece of the content; refused as soon as the content passes the limit.
    Result<void> take(std::span<const std::uint8_t> piece);
    TransferProgress progress() const { return {bytes_.size(), announced_}; }
    std::string take_bytes() { return std::move(bytes_); }

private:
    Result<void> refuse(std::size_t bytes) const;

    std::size_t max_bytes_;
    std::size_t announced_ = 0;
    std::string bytes_;
};

// The clipboard's content for `target` (such as "image/png"): none when the
// clipboard holds nothing for it or its owner does not answer in time; an
// error naming the limit when it passes `max_bytes`. `watch` hears of every
// piece of a transfer in pieces. Any thread; X11 on its own connection.
Result<std::optional<std::string>> read_clipboard_target(const std::string& target, std::size_t max_bytes,
                                                         const TransferWatch& watch = {});

}  // namespace kivo::platform
