#pragma once
// The pictures of long strokes (long_stroke.hpp) drawn by a few kept threads,
// in the order they were asked for. However many long strokes a picture
// holds, and however often it is opened again, no more than these threads
// draw at once, each holding the working memory of one picture. A drawing let
// go before it ends is given up: one still waiting never starts, one under
// way stops within a few hundred points.

#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>

#include "editor/long_stroke.hpp"

namespace kivo::editor {

inline constexpr std::uint32_t kStrokeDrawingThreads = 2;

namespace detail {
struct StrokeTask;
}

class StrokeDrawing {
public:
    // Queues the picture of `mark` at `zoom` within `max_pixels`, of its part inside `within` when given.
    StrokeDrawing(model::Annotation mark, float zoom, std::uint64_t max_pixels,
                  std::optional<model::Box> within = std::nullopt);
    ~StrokeDrawing();  // gives it up unless it ended
    StrokeDrawing(const StrokeDrawing&) = delete;
    StrokeDrawing& operator=(const StrokeDrawing&) = delete;

    bool finished() const;
    // The picture, once finished.
    StrokePicture take();

private:
    std::shared_ptr<detail::StrokeTask> task_;
};

// Drawings asked for that have neither ended nor been given up and left, for tests.
std::size_t stroke_drawings_pending();

}  // namespace kivo::editor
