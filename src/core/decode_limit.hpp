#pragma once
// The size check every decoder of outside pictures makes from the declared
// dimensions, before it allocates or decodes anything.

#include <cstdint>
#include <string_view>

#include "core/error.hpp"

namespace kivo {

// Refuses empty pictures and pictures whose RGBA pixels would exceed `max_bytes`.
Result<void> check_decoded_size(std::uint64_t width, std::uint64_t height, std::uint64_t max_bytes);

// Pictures that arrive together (the files of one paste, the embedded
// pictures of one project) share one amount of decoded RGBA; `what` names
// them in the refusal ("the pasted pictures").
class DecodeBudget {
public:
    DecodeBudget(std::uint64_t total_bytes, std::string_view what) : total_(total_bytes), what_(what) {}
    // Takes a picture's share, or says the limit it would pass.
    Result<void> take(std::uint64_t width, std::uint64_t height);
    std::uint64_t left() const { return total_ - used_; }

private:
    std::uint64_t total_;
    std::uint64_t used_ = 0;
    std::string_view what_;
};

}  // namespace kivo
