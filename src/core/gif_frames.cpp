/*
 * Reads GIF frames in two ways: GifFrameReader pulls them from a byte source one at a time with
 * their data still compressed, and decode_gif_frame_rgba expands the first frame of a stream in
 * memory to pixels. Both loop over giflib's records, letting extensions fill in the control fields
 * until an image descriptor arrives. The library finds the reader's State through UserData, which
 * is why State lives on the heap and keeps its address when the reader is moved.
 * holds_gif_animation runs the reader over a file and asks it for two frames.
 */
#include "core/gif_frames.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

#include "core/gif_lib_support.hpp"
#include "core/unique_fd.hpp"

namespace kivo {

struct GifFrameReader::State {
    GifInput input;
    // Declared after `input`, so the handle is closed while the callback's source still exists.
    gif_lib::Handle gif;
    std::vector<std::uint8_t> global_palette;
};

namespace {

// An input may give fewer bytes than asked, while giflib takes a short count as a failed read. So
// this asks again until the request is filled or the input returns 0: for 256 bytes it may get
// 100, then 156.
int read_from_input(GifFileType* gif, GifByteType* out, int size) {
    auto* state = static_cast<GifFrameReader::State*>(gif->UserData);
    std::size_t want = static_cast<std::size_t>(std::max(size, 0));
    std::size_t got = 0;
    while (got < want) {
        std::size_t n = state->input(std::span(out + got, want - got));
        if (n == 0) break;
        got += n;
    }
    return static_cast<int>(got);
}

std::unexpected<Error> gif_error(const GifFileType* gif) { return fail("{}", gif_lib::error_text(gif->Error)); }

// Three bytes a colour in red, green, blue order. A null map gives an empty vector, which is how a
// missing global table shows.
std::vector<std::uint8_t> palette_bytes(const ColorMapObject* map) {
    std::vector<std::uint8_t> bytes;
    if (!map) return bytes;
    bytes.reserve(static_cast<std::size_t>(map->ColorCount) * 3);
    for (int i = 0; i < map->ColorCount; ++i) {
        const GifColorType& c = map->Colors[i];
        bytes.insert(bytes.end(), {c.Red, c.Green, c.Blue});
    }
    return bytes;
}

// Takes the graphic control fields into `frame`; other extensions are passed over.
int read_extension(GifFileType* gif, GifCodedFrame& frame) {
    int code = 0;
    GifByteType* block = nullptr;
    if (DGifGetExtension(gif, &code, &block) != GIF_OK) return GIF_ERROR;
    if (code == GRAPHICS_EXT_FUNC_CODE && block && block[0] >= 4) {
        // The flags byte holds transparency in bit 0, user input in bit 1 and disposal in bits 2
        // to 4: 0x09 gives disposal 2 with a transparent index.
        frame.disposal = static_cast<std::uint8_t>((block[1] >> 2) & 7);
        frame.needs_user_input = (block[1] & 2) != 0;
        frame.transparent = (block[1] & 1) ? std::optional<std::uint8_t>(block[4]) : std::nullopt;
        // The low byte comes first: 0x2C, 0x01 is 300 hundredths of a second.
        frame.delay = static_cast<std::uint16_t>(block[2] | (block[3] << 8));
    }
    while (block) {
        if (DGifGetExtensionNext(gif, &block) != GIF_OK) return GIF_ERROR;
    }
    return GIF_OK;
}

// Expects the image record type to have just been read, and `frame` to hold the control fields
// already. Copies the descriptor, then the coded blocks without expanding them, which leaves the
// stream at the next record.
Result<void> read_image(GifFileType* gif, GifCodedFrame& frame) {
    if (DGifGetImageDesc(gif) != GIF_OK) return gif_error(gif);
    const GifImageDesc& desc = gif->Image;
    if (!desc.ColorMap && !gif->SColorMap) return fail("a GIF frame has no colour table");
    frame.left = static_cast<std::uint16_t>(desc.Left);
    frame.top = static_cast<std::uint16_t>(desc.Top);
    frame.width = static_cast<std::uint16_t>(desc.Width);
    frame.height = static_cast<std::uint16_t>(desc.Height);
    frame.interlaced = desc.Interlace;
    // Stays unset when the frame draws with the global table, so a caller can tell the two cases
    // apart.
    if (desc.ColorMap) frame.local_palette = palette_bytes(desc.ColorMap);
    // giflib keeps a record of every image descriptor it has read, with a copy
    // of its colour table; nothing here uses it, and over many frames it grows
    // without bound.
    GifFreeSavedImages(gif);
    // Freeing the records does not reset the count. With no array, giflib allocates room for one
    // record and writes at index ImageCount, so a count left above 0 would land past it.
    gif->ImageCount = 0;

    int code_size = 0;
    GifByteType* block = nullptr;
    if (DGifGetCode(gif, &code_size, &block) != GIF_OK) return gif_error(gif);
    frame.data.push_back(static_cast<std::uint8_t>(code_size));
    while (block) {
        // block[0] is the sub-block's length. Testing before the append keeps the data within the
        // limit, however many blocks the stream goes on to send.
        if (frame.data.size() + block[0] > kGifFrameByteLimit)
            return fail("a GIF frame's data passes {} bytes", kGifFrameByteLimit);
        // The length bytes are dropped: sub-blocks of 255 and 40 bytes leave 296 in `data`,
        // counting the code size in front.
        frame.data.insert(frame.data.end(), block + 1, block + 1 + block[0]);
        if (DGifGetCodeNext(gif, &block) != GIF_OK) return gif_error(gif);
    }
    return {};
}

}  // namespace

GifFrameReader::GifFrameReader(std::unique_ptr<State> state) : state_(std::move(state)) {}
GifFrameReader::GifFrameReader(GifFrameReader&&) noexcept = default;
GifFrameReader& GifFrameReader::operator=(GifFrameReader&&) noexcept = default;
GifFrameReader::~GifFrameReader() = default;

Result<GifFrameReader> GifFrameReader::open(GifInput input) {
    auto state = std::make_unique<State>();
    state->input = std::move(input);
    int error = 0;
    // DGifOpen reads the header through the callback at once, so `input` must already be in place.
    state->gif.reset(DGifOpen(state.get(), read_from_input, &error));
    if (!state->gif) return fail("{}", gif_lib::error_text(error));
    state->global_palette = palette_bytes(state->gif->SColorMap);
    return GifFrameReader(std::move(state));
}

std::uint16_t GifFrameReader::width() const { return static_cast<std::uint16_t>(state_->gif->SWidth); }
std::uint16_t GifFrameReader::height() const { return static_cast<std::uint16_t>(state_->gif->SHeight); }
const std::vector<std::uint8_t>& GifFrameReader::global_palette() const { return state_->global_palette; }

Result<std::optional<GifCodedFrame>> GifFrameReader::next_frame() {
    GifFileType* gif = state_->gif.get();
    // A new frame for each call, so control fields from one frame do not carry over to the next.
    // Those read before the image descriptor belong to it.
    GifCodedFrame frame;
    for (;;) {
        GifRecordType record = UNDEFINED_RECORD_TYPE;
        if (DGifGetRecordType(gif, &record) != GIF_OK) return gif_error(gif);
        switch (record) {
            case IMAGE_DESC_RECORD_TYPE:
                if (auto read = read_image(gif, frame); !read) return std::unexpected(std::move(read.error()));
                return frame;
            case EXTENSION_RECORD_TYPE:
                if (read_extension(gif, frame) != GIF_OK) return gif_error(gif);
                break;
            case TERMINATE_RECORD_TYPE: return std::nullopt;
            default: return fail("the GIF data is damaged");
        }
    }
}

namespace {

// Expands the frame's own rectangle, not the logical screen; its left and top offsets play no
// part. `transparent` is -1 when no index is clear, which no pixel value can equal.
Result<std::vector<std::uint8_t>> decode_image(GifFileType* gif, int transparent) {
    if (DGifGetImageDesc(gif) != GIF_OK) return gif_error(gif);
    const GifImageDesc& desc = gif->Image;
    const ColorMapObject* palette = desc.ColorMap ? desc.ColorMap : gif->SColorMap;
    if (!palette) return fail("a GIF frame has no colour table");
    // Worked out in 64 bits, since 65535 x 65535 x 4 does not fit in 32. The limit lets through at
    // most 12,500,000 pixels.
    const std::uint64_t bytes = std::uint64_t(desc.Width) * std::uint64_t(desc.Height) * 4;
    if (bytes > kGifFrameByteLimit)
        return fail("a {}×{} GIF frame passes {} bytes", desc.Width, desc.Height, kGifFrameByteLimit);
    // The zero fill matters: transparent pixels are skipped below and stay 0, 0, 0, 0.
    std::vector<std::uint8_t> pixels(static_cast<std::size_t>(bytes));
    if (bytes == 0) return pixels;
    std::vector<GifPixelType> line(static_cast<std::size_t>(desc.Width));
    for (int y : gif_lib::row_order(desc.Height, desc.Interlace)) {
        if (DGifGetLine(gif, line.data(), desc.Width) != GIF_OK) return gif_error(gif);
        // Lines arrive in stored order and y is the display row. An interlaced frame 10 high
        // stores rows 0, 8, 4, 2, 6, 1, 3, 5, 7, 9.
        std::uint8_t* row = pixels.data() + std::size_t(y) * std::size_t(desc.Width) * 4;
        for (int x = 0; x < desc.Width; ++x) {
            int index = line[static_cast<std::size_t>(x)];
            if (index == transparent) continue;
            std::uint8_t* p = row + std::size_t(x) * 4;
            // An index past the table reads as the table's zero padding.
            if (index < palette->ColorCount) {
                const GifColorType& c = palette->Colors[index];
                p[0] = c.Red, p[1] = c.Green, p[2] = c.Blue;
            }
            p[3] = 255;
        }
    }
    return pixels;
}

}  // namespace

Result<std::optional<std::vector<std::uint8_t>>> decode_gif_frame_rgba(std::span<const std::uint8_t> stream) {
    gif_lib::MemoryReader reader{stream};
    int error = 0;
    gif_lib::Handle gif(DGifOpen(&reader, gif_lib::read_from_memory, &error));
    if (!gif) return fail("{}", gif_lib::error_text(error));
    GifCodedFrame fields;
    for (;;) {
        GifRecordType record = UNDEFINED_RECORD_TYPE;
        if (DGifGetRecordType(gif.get(), &record) != GIF_OK) return gif_error(gif.get());
        switch (record) {
            case IMAGE_DESC_RECORD_TYPE: {
                auto pixels = decode_image(gif.get(), fields.transparent ? int(*fields.transparent) : -1);
                if (!pixels) return std::unexpected(std::move(pixels.error()));
                return std::optional(std::move(*pixels));
            }
            case EXTENSION_RECORD_TYPE:
                if (read_extension(gif.get(), fields) != GIF_OK) return gif_error(gif.get());
                break;
            case TERMINATE_RECORD_TYPE: return std::nullopt;
            default: return fail("the GIF data is damaged");
        }
    }
}

bool holds_gif_animation(const std::filesystem::path& path) {
    // O_NONBLOCK keeps the open from waiting for a writer when the path is a FIFO; the S_ISREG
    // test then turns away whatever is not a regular file.
    const UniqueFd fd(::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC));
    struct stat st {};
    if (!fd || ::fstat(fd.get(), &st) != 0 || !S_ISREG(st.st_mode)) return false;
    // The lambda holds the bare descriptor number, which stays open because `fd` outlives
    // `reader`.
    auto reader = GifFrameReader::open([fd = fd.get()](std::span<std::uint8_t> out) -> std::size_t {
        for (;;) {
            const ssize_t n = ::read(fd, out.data(), out.size());
            if (n >= 0) return static_cast<std::size_t>(n);
            // An interrupted read is tried again; another error looks like the end of the stream
            // to the reader.
            if (errno != EINTR) return 0;
        }
    });
    if (!reader) return false;
    auto first = reader->next_frame();
    if (!first || !*first) return false;
    auto second = reader->next_frame();
    return !second || second->has_value();
}

}  // namespace kivo
