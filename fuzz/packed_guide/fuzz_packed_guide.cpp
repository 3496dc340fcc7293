// Any bytes as a ".kivoguide" file. Every entry that unpacks lies inside the
// file; a guide that opens packs again into a file that opens to the same
// guide and packs to the same bytes.

#include <cstddef>
#include <cstdint>
#include <span>

#include "fuzz_check.hpp"
#include "guide/guide_file.hpp"
#include "guide/packed_file.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    namespace g = kivo::guide;
    const std::span<const std::uint8_t> bytes(data, size);
    auto entries = g::unpack_guide_file(bytes);
    if (!entries) return 0;
    for (const auto& [name, entry] : *entries)
        KIVO_FUZZ_CHECK(entry.empty() || (entry.data() >= data && entry.data() + entry.size() <= data + size));
    auto doc = g::read_packed_guide(bytes);
    if (!doc) return 0;
    auto packed = g::pack_guide_file(*doc);
    if (!packed) return 0;  // an edited picture that does not encode
    auto again = g::read_packed_guide(*packed);
    KIVO_FUZZ_CHECK(again.has_value());
    KIVO_FUZZ_CHECK(g::GuideFile::from_guide(*again) == g::GuideFile::from_guide(*doc));
    auto repacked = g::pack_guide_file(*again);
    KIVO_FUZZ_CHECK(repacked && *repacked == *packed);
    return 0;
}
