#include "core/decode_limit.hpp"

namespace kivo {
namespace {

std::string byte_amount(std::uint64_t bytes) {
    constexpr std::uint64_t kMiB = 1024 * 1024;
    if (bytes >= kMiB && bytes % kMiB == 0) return fmt::format("{} MiB", bytes / kMiB);
    return fmt::format("{} bytes", bytes);
}

}  // namespace

Result<void> check_decoded_size(std::uint64_t width, std::uint64_t height, std::uint64_t max_bytes) {
    if (width == 0 || height == 0) return fail("the picture has no pixels ({} x {})", width, height);
    // Neither factor fits in 32 bits when the product could overflow 64 bits.
    if (width > 0xFFFFFFFFu || height > 0xFFFFFFFFu || width * height > max_bytes / 4)
        return fail("the picture is too large: {} x {} pixels would take more than {} when decoded",
                    width, height, byte_amount(max_bytes));
    return {};
}

Result<void> DecodeBudget::take(std::uint64_t width, std::uint64_t height) {
    // Neither factor fits in 32 bits when the product could overflow 64 bits.
    if (width > 0xFFFFFFFFu || height > 0xFFFFFFFFu || width * height > left() / 4)
        return fail("{} may take at most {} together when decoded, and a {} x {} picture would pass that", what_,
                    byte_amount(total_), width, height);
    used_ += width * height * 4;
    return {};
}

}  // namespace kivo
