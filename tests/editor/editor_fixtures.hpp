#pragma once
// An editor over a small picture with a clipboard that lives in memory.

#include <atomic>
#include <functional>
#include <memory>
#include <optional>

#include "editor/editor.hpp"
#include "editor/long_stroke.hpp"
#include "editor/render/fixtures.hpp"

namespace kivo::editor::testing {

using namespace render::testing;
using model::Kind;

// Puts and watches may come from the worker of a mark's copy: a test reads
// what they left once it knows they are done (`puts` tells, or the copy's end).
class FakeClipboard final : public Clipboard {
public:
    Result<void> put_image(const RgbaImage& picture) override {
        if (hold) hold();
        if (refuse) return fail("the clipboard is busy");
        other_program_copies(picture);
        ++puts;
        return {};
    }
    ClipboardChanged watch() override {
        if (hold) hold();
        return [this, at = changes] { return changes != at; };
    }
    // Another program copied this picture, or text (none).
    void other_program_copies(std::optional<RgbaImage> picture) {
        bitmap = std::move(picture);
        ++changes;
    }
    void take_text() { other_program_copies(std::nullopt); }
    // The fingerprint a read of the clipboard finds, as the host's worker takes it.
    std::optional<std::uint64_t> fingerprint() const {
        if (!bitmap) return std::nullopt;
        return picture_fingerprint(*bitmap);
    }

    bool refuse = false;
    std::function<void()> hold;  // first in each put and watch, on the thread that calls them
    std::atomic<int> puts = 0;
    int changes = 0;  // how often the clipboard changed hands
    std::optional<RgbaImage> bitmap;
};

struct Fixture {
    std::shared_ptr<FakeClipboard> clipboard = std::make_shared<FakeClipboard>();

    Editor make(RgbaImage picture, std::optional<model::Project> project = std::nullopt) {
        return Editor("/nonexistent/shot.png", std::move(picture), std::move(project), false, clipboard);
    }
    Editor make(std::uint32_t w = 200, std::uint32_t h = 100) { return make(gradient(w, h)); }
};

inline Annotation arrow(P a, P b, float width = 4) { return mark(Kind::Arrow{a, b}, {255, 0, 0, 255}, width); }
inline Annotation rect(P a, P b) { return mark(Kind::Rect{a, b}); }
inline Annotation blur(P a, P b) { return mark(Kind::Blur{a, b, model::BlurStyle::Pixelate, 50.0f}); }
inline Annotation image_mark(RgbaImage img, P pos) {
    const float w = float(img.width), h = float(img.height);
    return mark(Kind::Image{pos, w, h, std::make_shared<const RgbaImage>(std::move(img))});
}

// A pen of just too many points to be drawn as segments: vertical lines at
// `xs`, each reaching 50,000 pixels above and below the picture, gone along
// once in turn; the rest of its points zig-zag on far off the picture, where
// the last line ends.
inline Annotation far_lines_pen(const std::vector<float>& xs, float width, model::Rgba color = {255, 0, 255, 255}) {
    std::vector<P> points;
    for (std::size_t k = 0; k < xs.size(); ++k) {
        const float from = k % 2 ? 50'000.0f : -50'000.0f;
        points.push_back({xs[k], from});
        points.push_back({xs[k], -from});
    }
    const P end = points.back();
    const float away = end.y > 0 ? 10.0f : -10.0f;
    for (std::size_t i = 1; points.size() <= kLongStrokePoints; ++i)
        points.push_back({end.x + float(i), end.y + (i % 2 ? away : 0.0f)});
    return mark(Kind::Pen{std::move(points)}, color, width);
}

}  // namespace kivo::editor::testing
