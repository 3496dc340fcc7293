#pragma once
// Which parts of a window a frame changes. A software renderer spends its
// time on every pixel it draws, and a window whose picture changes in one
// place (a playing video, a moving time label) would otherwise be drawn and
// sent to the server whole for each frame. A frame is compared with the one
// on the screen, triangle by triangle, texture contents included; only the
// areas where they differ are drawn again, exactly as a whole redraw draws
// them. Internal to the frame loop.

#include <cstdint>
#include <functional>
#include <vector>

#include <imgui.h>

namespace kivo::shell {

// A rectangle of a window's framebuffer in whole pixels from its top-left
// corner; x1 and y1 lie past its end.
struct PixelRect {
    int x0 = 0, y0 = 0, x1 = 0, y1 = 0;
    bool empty() const { return x1 <= x0 || y1 <= y0; }
    long area() const { return empty() ? 0 : long(x1 - x0) * long(y1 - y0); }
    PixelRect united(const PixelRect& other) const;
    PixelRect intersected(const PixelRect& other) const;
    bool operator==(const PixelRect&) const = default;
};

// What a frame draws, kept to compare the next frame with.
class DrawnFrame {
public:
    // A number that changes whenever the texture's pixels change.
    using TextureVersion = std::function<std::uint64_t(ImTextureID)>;

    DrawnFrame() = default;
    // `width` x `height`: the window's framebuffer; `background`: the colour
    // it is cleared with before `data` is drawn.
    static DrawnFrame of(const ImDrawData& data, int width, int height, ImVec4 background,
                         const TextureVersion& version);

    PixelRect whole() const { return {0, 0, width_, height_}; }

    // The areas where `next` draws other pixels than `shown`, at most
    // `kMaxAreas` of them: none when both draw the same; the whole window
    // when the size, the background or most of the window changed.
    friend std::vector<PixelRect> changed_areas(const DrawnFrame& shown, const DrawnFrame& next);

private:
    // What decides how a run of triangles is drawn besides their vertices.
    struct Batch {
        PixelRect scissor;
        ImTextureID texture = nullptr;
        std::uint64_t version = 0;
        ImDrawCallback state = nullptr;  // the blending a callback set before them
        bool operator==(const Batch&) const = default;
    };
    struct Triangle {
        ImDrawVert corners[3];
        std::uint32_t batch = 0;
    };
    bool same(const Triangle& a, const DrawnFrame& other, const Triangle& b) const;
    // The pixels a triangle may touch, inside its scissor.
    PixelRect pixels(const Triangle& t) const;

    std::vector<Batch> batches_;
    std::vector<Triangle> triangles_;
    int width_ = 0, height_ = 0;
    ImVec4 background_;
    ImVec2 origin_, scale_;  // the draw's display position and framebuffer scale
};

// At most this many separate areas are drawn in one frame; more are merged.
inline constexpr std::size_t kMaxAreas = 4;

// The rectangle, in framebuffer pixels from the top-left corner, that the
// OpenGL renderer's scissor gives a command of `data`; empty when it skips it.
PixelRect renderer_scissor(const ImDrawData& data, const ImVec4& clip_rect);

// While it lives, the renderer draws `data` inside `area` alone: each
// command's clip rectangle is narrowed so that the renderer's scissor is the
// part of its own inside `area`, to the pixel. The rectangles come back when
// it ends.
class ClipToArea {
public:
    ClipToArea(ImDrawData& data, PixelRect area);
    ~ClipToArea();
    ClipToArea(const ClipToArea&) = delete;
    ClipToArea& operator=(const ClipToArea&) = delete;

private:
    ImDrawData& data_;
    std::vector<ImVec4> kept_;
};

}  // namespace kivo::shell
