/*
 * Decodes GIF frames by wrapping each one's stored bytes in a small GIF stream of its own and
 * giving that to the shared decoder, then composites the pixels onto a canvas. Decoding needs only
 * the header and the frame, so it can be done for a frame on its own. Blitting builds on what the
 * frame before left behind, so frames must be blitted in order, from an empty canvas or from a
 * saved copy of one.
 */
#include "player/gif_canvas.hpp"

#include <algorithm>
#include <bit>
#include <cstring>

namespace kivo::player {
namespace {

constexpr std::uint64_t kMaxFramePixels = 67'108'864;

class StreamWriter {
public:
    explicit StreamWriter(std::size_t reserve) { bytes_.reserve(reserve); }
    void byte(std::uint8_t b) { bytes_.push_back(b); }
    // GIF stores its 16-bit numbers low byte first.
    void u16(std::uint16_t v) { bytes_.insert(bytes_.end(), {std::uint8_t(v & 0xFF), std::uint8_t(v >> 8)}); }
    void raw(std::span<const std::uint8_t> b) { bytes_.insert(bytes_.end(), b.begin(), b.end()); }
    std::vector<std::uint8_t> take() { return std::move(bytes_); }

    // A colour table of 2^(s+1) entries, the colours given and zero padding;
    // returns the size field s.
    std::uint8_t table_field(std::span<const std::uint8_t> palette) const {
        // Five colours round up to 8, which has 3 trailing zero bits, so the field is 2. The clamp
        // keeps the field between 0 and 7, the range its three bits can hold.
        std::size_t colours = std::clamp<std::size_t>(palette.size() / 3, 2, 256);
        return static_cast<std::uint8_t>(std::countr_zero(std::bit_ceil(colours)) - 1);
    }
    void table(std::span<const std::uint8_t> palette) {
        // Must agree with the field written earlier, or the decoder would take colours for the
        // bytes that follow. With field 2 the table has 8 entries or 24 bytes: 15 copied for five
        // colours, then 9 zeros.
        std::size_t bytes = std::size_t(2) << table_field(palette);
        bytes *= 3;
        std::size_t copied = std::min(bytes, palette.size());
        raw(palette.first(copied));
        bytes_.resize(bytes_.size() + (bytes - copied), 0);
    }

private:
    std::vector<std::uint8_t> bytes_;
};

struct Clip {
    std::uint32_t left, top, right, bottom;
    bool empty() const { return left >= right || top >= bottom; }
};

Clip clip_of(const RgbaImage& canvas, const GifFrame& frame) {
    // The right and bottom edges are exclusive. A frame that starts beyond the canvas ends up with
    // left >= right or top >= bottom, which is what empty() tests.
    return {frame.left, frame.top, std::min<std::uint32_t>(canvas.width, std::uint32_t(frame.left) + frame.width),
            std::min<std::uint32_t>(canvas.height, std::uint32_t(frame.top) + frame.height)};
}

void draw(RgbaImage& target, const GifFrame& frame, std::span<const std::uint8_t> pixels, const Clip& clip) {
    const std::size_t stride = std::size_t(frame.width) * 4;
    for (std::uint32_t y = clip.top; y < clip.bottom; ++y) {
        // The pixels cover the frame's whole rectangle, even the part off the canvas, so rows are
        // indexed from the frame's own corner with the full stride.
        const std::uint8_t* row = pixels.data() + std::size_t(y - frame.top) * stride;
        for (std::uint32_t x = clip.left; x < clip.right; ++x) {
            const std::uint8_t* p = row + std::size_t(x - frame.left) * 4;
            if (p[3] != 0) std::memcpy(target.at(x, y), p, 4);
        }
    }
}

// Needs a clip that isn't empty, since the unsigned width would wrap if left were past right;
// blit_frame returns before that can happen.
void clear(RgbaImage& target, const Clip& clip) {
    for (std::uint32_t y = clip.top; y < clip.bottom; ++y)
        std::memset(target.at(clip.left, y), 0, std::size_t(clip.right - clip.left) * 4);
}

}  // namespace

std::vector<std::uint8_t> one_frame_stream(const GifHeader& header, const GifFrame& frame) {
    const std::size_t data = frame.data.size();
    // Leaves room for a length byte per 255 data bytes, and for two full 768-byte colour tables
    // plus the fixed fields.
    StreamWriter out(data + data / 255 + 1600);
    out.raw(std::span<const std::uint8_t>(reinterpret_cast<const std::uint8_t*>("GIF89a"), 6));
    out.u16(header.width);
    out.u16(header.height);
    const bool global = !header.global_palette.empty();
    out.byte(global ? std::uint8_t(0x80 | out.table_field(header.global_palette)) : 0);
    out.byte(0);
    out.byte(0);
    if (global) out.table(header.global_palette);

    out.raw(std::initializer_list<std::uint8_t>{0x21, 0xF9, 4});
    // Disposal 2 with a transparent colour and no user input packs to 2 << 2 | 1 = 9. Without that
    // lowest bit the colour index written below is ignored, so 0 can stand in for it.
    out.byte(static_cast<std::uint8_t>(frame.disposal << 2 | std::uint8_t(frame.needs_user_input) << 1 |
                                       std::uint8_t(frame.transparent.has_value())));
    out.u16(frame.delay);
    out.byte(frame.transparent.value_or(0));
    out.byte(0);

    out.byte(0x2C);
    for (std::uint16_t v : {frame.left, frame.top, frame.width, frame.height}) out.u16(v);
    std::uint8_t packed = static_cast<std::uint8_t>(frame.interlaced << 6);
    if (frame.local_palette) packed |= static_cast<std::uint8_t>(0x80 | out.table_field(*frame.local_palette));
    out.byte(packed);
    if (frame.local_palette) out.table(*frame.local_palette);

    // The first stored byte is the LZW code size, which stands outside the data blocks. The rest
    // is cut to fit one-byte lengths: 600 bytes become blocks of 255, 255 and 90, and a zero
    // length ends them.
    out.byte(frame.data.empty() ? 2 : frame.data[0]);
    std::span<const std::uint8_t> rest = frame.data.empty() ? std::span<const std::uint8_t>() : std::span(frame.data).subspan(1);
    while (!rest.empty()) {
        std::size_t n = std::min<std::size_t>(rest.size(), 255);
        out.byte(static_cast<std::uint8_t>(n));
        out.raw(rest.first(n));
        rest = rest.subspan(n);
    }
    out.byte(0);
    out.byte(0x3B);
    return out.take();
}

GifCanvas GifCanvas::create(std::uint16_t width, std::uint16_t height) { return {RgbaImage::filled(width, height)}; }

Result<std::vector<std::uint8_t>> GifCanvas::decode_frame(const GifHeader& header, const GifFrame& frame) {
    const std::uint64_t pixels = std::uint64_t(frame.width) * frame.height;
    // The decoder's own limit on the rectangle is the tighter of the two.
    if (pixels > kMaxFramePixels || pixels * 4 > kGifFrameByteLimit)
        return fail("a {}×{} GIF frame is too large", frame.width, frame.height);
    auto decoded = decode_gif_frame_rgba(one_frame_stream(header, frame));
    if (!decoded) return std::unexpected(std::move(decoded.error()));
    if (!*decoded) return fail("the GIF frame went missing");
    return std::move(**decoded);
}

std::optional<RgbaImage> GifCanvas::blit_frame(const GifFrame& frame, std::span<const std::uint8_t> pixels,
                                                bool want_picture) {
    const Clip clip = clip_of(image, frame);
    // Too few pixels would make draw read past their end. In either case the canvas stays as it
    // was, with no disposal applied.
    if (clip.empty() || pixels.size() < std::size_t(frame.width) * frame.height * 4) {
        if (want_picture) return image;
        return std::nullopt;
    }
    // Without a picture to return, the drawing can be skipped for disposal 2, whose area is
    // cleared anyway, and for disposal 3, which restores the canvas to its state before the frame.
    if (!want_picture) {
        if (frame.disposal == 2) clear(image, clip);
        else if (frame.disposal != 3) draw(image, frame, pixels, clip);
        return std::nullopt;
    }
    // Drawn on a copy, because the picture shown and the canvas for the next frame differ under
    // disposals 2 and 3.
    RgbaImage picture = image;
    draw(picture, frame, pixels, clip);
    if (frame.disposal == 2) clear(image, clip);
    else if (frame.disposal != 3) image = picture;
    return picture;
}

}  // namespace kivo::player
