/*
 * Packs images that are already PNG data into one ICO file: a header, a fixed-size entry for each
 * image, then the data in the same order. A first pass checks the sides and adds up the sizes
 * before anything is written, so the 32-bit sums in the second pass cannot overflow. The PNG bytes
 * are copied as given and not compared with the stated sides.
 */
#include "core/ico_writer.hpp"

#include "core/byte_writer.hpp"

namespace kivo {

namespace {

constexpr std::size_t kHeaderBytes = 6;
constexpr std::size_t kEntryBytes = 16;
constexpr std::uint32_t kMaxSide = 256;

// 256 is stored as 0, the only way a byte can say it.
std::uint8_t side_byte(std::uint32_t side) { return side == kMaxSide ? 0 : std::uint8_t(side); }

}  // namespace

Result<std::vector<std::uint8_t>> encode_ico(std::span<const IcoImage> images) {
    if (images.empty()) return fail("an ICO file needs at least one image");
    if (images.size() > 0xFFFF) return fail("an ICO file holds at most 65535 images");
    std::uint64_t total = kHeaderBytes + kEntryBytes * images.size();
    for (const auto& image : images) {
        if (image.width == 0 || image.height == 0 || image.width > kMaxSide || image.height > kMaxSide)
            return fail("an ICO image must be 1 to 256 pixels wide and high, not {}x{}", image.width, image.height);
        total += image.png.size();
    }
    // Entries store size and offset in 32 bits, so the whole file is kept within that range.
    if (total > 0xFFFFFFFFu) return fail("the ICO file would exceed 4 GiB");

    std::vector<std::uint8_t> out;
    out.reserve(std::size_t(total));
    put16(out, 0);  // reserved
    put16(out, 1);  // type: icon
    put16(out, std::uint32_t(images.size()));
    // Data starts right after the entries. With two images that is 6 + 32 = 38, and if the first
    // takes 100 bytes the second starts at 138.
    std::uint32_t offset = std::uint32_t(kHeaderBytes + kEntryBytes * images.size());
    for (const auto& image : images) {
        out.push_back(side_byte(image.width));
        out.push_back(side_byte(image.height));
        out.push_back(0);  // colour count
        out.push_back(0);  // reserved
        put16(out, 0);     // colour planes
        put16(out, 32);    // bits per pixel
        put32(out, std::uint32_t(image.png.size()));
        put32(out, offset);
        offset += std::uint32_t(image.png.size());
    }
    for (const auto& image : images) out.insert(out.end(), image.png.begin(), image.png.end());
    return out;
}

}  // namespace kivo
