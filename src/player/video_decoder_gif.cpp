// A GIF frame: composited on the canvas from the nearest checkpoint below it,
// or on from the canvas already drawn when that is nearer.

#include <algorithm>

#include "core/log.hpp"
#include "player/gif_video.hpp"
#include "player/video_decoder_state.hpp"

namespace kivo::player {
namespace {

// Where compositing frame k starts, chosen under the list's lock.
struct GifStart {
    std::size_t first = 0;
    std::shared_ptr<const GifCanvas> checkpoint;          // copied onto the canvas outside the lock
    std::vector<std::shared_ptr<const GifFrame>> frames;  // first to k
};

}  // namespace

Result<std::optional<RgbaImage>> VideoDecoder::State::decode_gif(const GifVideo& video, std::size_t k) {
    GifStart start;
    {
        GifFrameList& list = *video.list;
        std::lock_guard lock(list.mutex);
        if (k >= list.frames.size()) return fail("the GIF has no frame {}", k);
        const bool can_continue = gif_canvas && gif_canvas->canvas_frame && *gif_canvas->canvas_frame < k;
        const auto checkpoint = std::find_if(list.checkpoints.rbegin(), list.checkpoints.rend(),
                                             [k](const GifCheckpoint& c) { return c.frame < k; });
        if (checkpoint != list.checkpoints.rend() &&
            !(can_continue && checkpoint->frame <= *gif_canvas->canvas_frame)) {
            start.first = checkpoint->frame + 1;
            start.checkpoint = checkpoint->canvas;
        } else if (can_continue) {
            start.first = *gif_canvas->canvas_frame + 1;
        }
        if (start.checkpoint || !can_continue) gif_canvas.reset();
        for (std::size_t i = start.first; i <= k; ++i) start.frames.push_back(list.frames[i].first);
    }
    if (start.checkpoint) gif_canvas = GifCanvasState{*start.checkpoint, start.first - 1};
    if (!gif_canvas) gif_canvas = GifCanvasState{GifCanvas::create(video.header.width, video.header.height), {}};

    std::optional<RgbaImage> picture;
    for (std::size_t i = start.first; i <= k; ++i) {
        const GifFrame& frame = *start.frames[i - start.first];
        gif_canvas->canvas_frame = i;
        auto pixels = GifCanvas::decode_frame(video.header, frame);
        if (!pixels && i == k)
            return fail(std::move(pixels.error()).context(fmt::format("decoding frame {} of the GIF", k)));
        if (!pixels) {
            log::target("kivo::player")->warn("skipping frame {} of the GIF: {}", i, pixels.error().full());
            continue;
        }
        picture = gif_canvas->canvas.blit_frame(frame, *pixels, i == k);
    }
    if (!picture) return fail("the GIF frame went missing");
    return picture;
}

}  // namespace kivo::player
