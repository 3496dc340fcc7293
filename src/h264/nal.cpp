/*
 * Cuts H.264 data into NAL units and writes units back behind start codes. Annex B data is cut by
 * searching for start codes, MP4 samples by walking their length prefixes. Both ways return views
 * into the caller's bytes, which must outlive them; appending copies.
 */
#include "h264/nal.hpp"

#include <cstring>

namespace kivo::h264 {
namespace {

// The offset of the next 00 00 01 at or after `from`, or the size when there is none.
std::size_t find_start_code(std::span<const std::uint8_t> bytes, std::size_t from) {
    const std::uint8_t* data = bytes.data();
    const std::size_t n = bytes.size();
    for (std::size_t i = from; i + 2 < n;) {
        // memchr finds the candidate ones quickly in long slice payloads.
        const void* one = std::memchr(data + i + 2, 1, n - i - 2);
        if (!one) return n;
        // `one` points at the third byte of a possible code: in 05 00 00 01 it is found at 3, so
        // the code would begin at 1.
        const std::size_t at = std::size_t(static_cast<const std::uint8_t*>(one) - data) - 2;
        if (data[at] == 0 && data[at + 1] == 0) return at;
        i = at + 1;
    }
    return n;
}

}  // namespace

std::vector<NalUnit> split_annex_b(std::span<const std::uint8_t> bytes) {
    std::vector<NalUnit> units;
    std::size_t code = find_start_code(bytes, 0);
    while (code < bytes.size()) {
        const std::size_t begin = code + 3;
        code = find_start_code(bytes, begin);
        // A valid unit never ends in a zero byte, so zeros here are padding or the first byte of a
        // four-byte start code.
        std::size_t end = code;
        while (end > begin && bytes[end - 1] == 0) --end;
        if (end > begin) units.push_back(bytes.subspan(begin, end - begin));
    }
    return units;
}

std::vector<NalUnit> split_length_prefixed(std::span<const std::uint8_t> bytes, std::size_t prefix_size) {
    std::vector<NalUnit> units;
    if (prefix_size == 0) return units;
    std::size_t pos = 0;
    // `pos` never passes the end, so the subtraction can't wrap; leftover bytes shorter than a
    // prefix are ignored.
    while (bytes.size() - pos >= prefix_size) {
        std::uint64_t length = 0;
        for (std::size_t i = 0; i < prefix_size; ++i) length = (length << 8) | bytes[pos + i];
        pos += prefix_size;
        const std::size_t take = std::size_t(std::min<std::uint64_t>(length, bytes.size() - pos));
        if (take > 0) units.push_back(bytes.subspan(pos, take));
        pos += take;
    }
    return units;
}

void append_annex_b(std::vector<std::uint8_t>& out, NalUnit unit) {
    static constexpr std::uint8_t kStartCode[] = {0, 0, 0, 1};
    out.insert(out.end(), std::begin(kStartCode), std::end(kStartCode));
    out.insert(out.end(), unit.begin(), unit.end());
}

}  // namespace kivo::h264
