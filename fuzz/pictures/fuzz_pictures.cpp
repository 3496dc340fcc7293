// Any bytes as a picture file of any format. A picture that decodes keeps to
// the decode limit and has exactly its pixels, and it survives our PNG writer
// unchanged.

#include <cstddef>
#include <cstdint>
#include <span>

#include "core/image_codecs.hpp"
#include "fuzz_check.hpp"

namespace {

// Small enough that a header asking for a huge picture is refused instead of
// taking the fuzzer's memory, large enough for every format's corner cases.
constexpr std::uint64_t kDecodeLimit = 4u << 20;

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    auto image = kivo::decode_image(std::span(data, size), kDecodeLimit);
    if (!image) return 0;
    KIVO_FUZZ_CHECK(!image->empty());
    const std::uint64_t bytes = std::uint64_t{image->width} * image->height * 4;
    KIVO_FUZZ_CHECK(bytes <= kDecodeLimit);
    KIVO_FUZZ_CHECK(image->pixels.size() == bytes);
    auto png = kivo::encode_png(*image, 0);
    KIVO_FUZZ_CHECK(png.has_value());
    auto back = kivo::decode_image(*png, kDecodeLimit);
    KIVO_FUZZ_CHECK(back && *back == *image);
    return 0;
}
