/*
 * Writes an animated GIF piece by piece through giflib into a sink supplied by the caller.
 * Creation emits the screen descriptor and global colour table, each frame adds its control block,
 * descriptor and pixels, and finishing closes the stream. Finishing gives up the encoder, so
 * nothing may be put after it.
 */
#include "core/gif_animation.hpp"

#include <gif_lib.h>

#include <utility>

#include "core/gif_colour_map.hpp"

namespace kivo {

// Lives on the heap because giflib keeps its address as user data; moving a GifAnimation leaves
// that address unchanged.
struct GifAnimation::State {
    GifByteSink sink;
    GifFileType* gif = nullptr;

    // Closes an encoder that was never finished, which also covers the early returns in create.
    // Closing can still write to the sink, which outlives this body as a member.
    ~State() {
        if (gif) EGifCloseFile(gif, nullptr);
    }
};

namespace {

int write_to_sink(GifFileType* gif, const GifByteType* data, int size) {
    auto* state = static_cast<GifAnimation::State*>(gif->UserData);
    // giflib compares the count with the size it asked for, so 0 reports a refused write.
    return state->sink(std::span<const std::uint8_t>(data, std::size_t(size))) ? size : 0;
}

std::unexpected<Error> gif_error(int code) {
    const char* text = GifErrorString(code);
    return fail("{}", text ? text : "the GIF encoder failed");
}

}  // namespace

Result<GifAnimation> GifAnimation::create(GifByteSink sink, std::uint16_t width, std::uint16_t height,
                                          const std::vector<Rgb8>& global_palette) {
    auto state = std::make_unique<State>();
    state->sink = std::move(sink);
    int error = 0;
    state->gif = EGifOpen(state.get(), write_to_sink, &error);
    if (!state->gif) return gif_error(error);
    // Extensions need version 89a, and the version is written along with the screen descriptor, so
    // it is set before that.
    EGifSetGifVersion(state->gif, true);
    const GifColourMap global =
        make_colour_map(global_palette.empty() ? std::vector<Rgb8>{{0, 0, 0}, {0, 0, 0}} : global_palette);
    if (!global) return fail("out of memory");
    // A colour resolution of 1 and a two-entry table give the flags byte 0x80.
    if (EGifPutScreenDesc(state->gif, width, height, 1, 0, global.get()) != GIF_OK) return gif_error(state->gif->Error);
    GifAnimation animation;
    animation.state_ = std::move(state);
    return animation;
}

GifAnimation::GifAnimation(GifAnimation&&) noexcept = default;
GifAnimation& GifAnimation::operator=(GifAnimation&&) noexcept = default;
GifAnimation::~GifAnimation() = default;

Result<void> GifAnimation::put_loop_count(std::uint16_t count) {
    GifFileType* gif = state_->gif;
    static constexpr GifByteType kApplication[] = {'N', 'E', 'T', 'S', 'C', 'A', 'P', 'E', '2', '.', '0'};
    // Sub-block number 1, then the count with its low byte first: 300 becomes 44, 1.
    const GifByteType loop[] = {1, GifByteType(count & 0xFF), GifByteType(count >> 8)};
    if (EGifPutExtensionLeader(gif, APPLICATION_EXT_FUNC_CODE) != GIF_OK ||
        EGifPutExtensionBlock(gif, sizeof kApplication, kApplication) != GIF_OK ||
        EGifPutExtensionBlock(gif, sizeof loop, loop) != GIF_OK || EGifPutExtensionTrailer(gif) != GIF_OK)
        return gif_error(gif->Error);
    return {};
}

Result<void> GifAnimation::put_frame(GifFrame& frame) {
    GifFileType* gif = state_->gif;
    // Without a local palette this stays null, and the frame uses the global table.
    const GifColourMap local = frame.local_palette ? make_colour_map(frame.palette) : GifColourMap();
    if (frame.local_palette && !local) return fail("out of memory");
    GraphicsControlBlock control{frame.disposal, false, frame.delay, frame.transparent};
    GifByteType extension[4];
    const std::size_t length = EGifGCBToExtension(&control, extension);
    // The control block applies to the image that follows, so it must precede the descriptor.
    if (EGifPutExtension(gif, GRAPHICS_EXT_FUNC_CODE, int(length), extension) != GIF_OK) return gif_error(gif->Error);
    // giflib 5.2.1 keeps a copy of the last local table and, on a frame without one, drops that copy
    // without freeing it: free it here first.
    if (!local && gif->Image.ColorMap) {
        GifFreeMapObject(gif->Image.ColorMap);
        gif->Image.ColorMap = nullptr;
    }
    if (EGifPutImageDesc(gif, frame.left, frame.top, frame.width, frame.height, false, local.get()) != GIF_OK)
        return gif_error(gif->Error);
    // All rows go in one call, as giflib counts pixels rather than lines. It masks the indices in
    // place, hence the non-const frame.
    if (EGifPutLine(gif, frame.indices.data(), int(frame.indices.size())) != GIF_OK) return gif_error(gif->Error);
    return {};
}

Result<void> GifAnimation::finish() {
    int error = 0;
    // Taken out of the state first, so that the destructor does not close it again.
    GifFileType* gif = std::exchange(state_->gif, nullptr);
    if (EGifCloseFile(gif, &error) != GIF_OK) return gif_error(error);
    return {};
}

}  // namespace kivo
