#pragma once
// The MP4 box structure as read from a file: box headers checked against
// their parent, the validation walk over the boxes a track's tables live in,
// and an 8 KiB buffered reader for opening.

#include <array>
#include <cstdint>
#include <span>
#include <string>

#include "core/error.hpp"
#include "player/byte_source.hpp"

namespace kivo::player {

constexpr std::uint32_t fourcc(const char (&code)[5]) {
    return std::uint32_t(std::uint8_t(code[0])) << 24 | std::uint32_t(std::uint8_t(code[1])) << 16 |
           std::uint32_t(std::uint8_t(code[2])) << 8 | std::uint32_t(std::uint8_t(code[3]));
}
std::string fourcc_text(std::uint32_t type);

// Reads through one 8 KiB window, so the many small fields of the tables cost
// few reads of the file.
class BufferedReader {
public:
    explicit BufferedReader(ByteSource& source) : source_(source) {}
    std::uint64_t length() const { return source_.length(); }
    Result<void> read(std::uint64_t pos, std::span<std::uint8_t> out);
    Result<std::uint64_t> be(std::uint64_t pos, int bytes);  // 1 to 8 bytes, big-endian

private:
    ByteSource& source_;
    std::array<std::uint8_t, 8192> window_{};
    std::uint64_t window_start_ = 0;
    std::size_t window_size_ = 0;
};

struct BoxHeader {
    std::uint64_t body_start = 0;
    std::uint64_t end = 0;  // one past the box's last byte
    std::uint32_t box_type = 0;
    std::uint64_t body_size() const { return end - body_start; }
};

Result<BoxHeader> read_box_header(BufferedReader& file, std::uint64_t pos, std::uint64_t parent_end);
Result<std::uint32_t> read_be_u32_at(BufferedReader& file, std::uint64_t pos);

// Checks a box and the boxes under it that the track reader descends into,
// so that damage is refused here with a plain message.
Result<void> walk_boxes(BufferedReader& file, const BoxHeader& box);
Result<void> read_meta_box(BufferedReader& file, std::uint64_t body_start, std::uint64_t end);

// The top-level boxes: refuses a movie box that is damaged or runs past the
// file, and fragmented files; a size of 0 ends the scan.
Result<void> prescan_top_level(BufferedReader& file);

}  // namespace kivo::player
