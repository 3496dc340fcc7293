/*
 * Prepares an export on the caller's thread, then runs it on a detached one with the real video
 * decoder, while the caller gets the handle at once.
 */
#include "player/export.hpp"

#include <utility>

#include "core/thread.hpp"
#include "player/export_thread.hpp"
#include "player/video_decoder.hpp"

namespace kivo::player {

ExportDecoders video_decoders() {
    return [](VideoSource& source) -> FrameDecode {
        auto decoder = std::make_shared<VideoDecoder>();
        // std::function needs a copyable callable, hence the shared decoder; `source` is borrowed
        // and must outlive the returned function.
        return [decoder, &source](std::size_t i) { return decoder->decode_frame(source, i); };
    };
}

ExportHandle start_export(const ExportRequest& request, Waker waker, const Clock& clock) {
    PreparedExport prepared = prepare_export(request, std::move(waker), clock);
    spawn("export", [job = std::move(prepared.job)]() mutable {
        export_video_thread(std::move(job), video_decoders());
    }).detach();
    return std::move(prepared.handle);
}

}  // namespace kivo::player
