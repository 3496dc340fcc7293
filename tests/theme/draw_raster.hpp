/*
 * Turns ImGui triangles into pixels on an RGBA canvas that starts as one opaque colour. Textures
 * are registered first, under the ids the draw commands carry; drawing then walks the lists in
 * order, and each triangle is clipped, sampled, tinted by its vertex colours and blended over what
 * is already there. Nothing clears the canvas, so a second draw paints on top of the first.
 */
#pragma once
// A small software rasteriser for ImGui's draw data, so tests can look
// at what widgets paint without a graphics card.

#include <imgui.h>

#include <algorithm>
#include <cmath>
#include <map>

#include "core/image.hpp"

namespace kivo::test {

// Positions and clip rectangles are used as canvas pixels: no display offset or framebuffer scale
// is applied, so draw data should start at (0, 0) with a scale of 1.
class DrawRaster {
public:
    // Red goes in the lowest byte and alpha is fixed at 255: {21, 24, 30} packs to 0xFF1E1815.
    DrawRaster(std::uint32_t width, std::uint32_t height, std::array<std::uint8_t, 3> background)
        : canvas_(RgbaImage::filled(width, height,
                                    background[0] | background[1] << 8 | background[2] << 16 | 0xFF000000u)) {}

    void add_texture(ImTextureID id, RgbaImage image) { textures_[id] = std::move(image); }
    // The pixels belong to the atlas, so they are copied. The key is TexID as it is now: set it
    // before this call, and call again after an atlas rebuild.
    void add_font_atlas(ImFontAtlas* atlas) {
        unsigned char* pixels = nullptr;
        int w = 0, h = 0;
        atlas->GetTexDataAsRGBA32(&pixels, &w, &h);
        RgbaImage image{std::uint32_t(w), std::uint32_t(h), std::vector<std::uint8_t>(pixels, pixels + w * h * 4)};
        textures_[atlas->TexID] = std::move(image);
    }

    void draw(const ImDrawData* data) {
        for (int l = 0; l < data->CmdListsCount; ++l) {
            const ImDrawList* list = data->CmdLists[l];
            for (const ImDrawCmd& cmd : list->CmdBuffer) {
                if (cmd.UserCallback) continue;
                const auto texture = textures_.find(cmd.TextureId);
                // An unregistered id is no error: the triangle is drawn in its vertex colours
                // alone.
                const RgbaImage* image = texture == textures_.end() ? nullptr : &texture->second;
                for (unsigned i = 0; i + 2 < cmd.ElemCount; i += 3) {
                    const ImDrawIdx* idx = list->IdxBuffer.Data + cmd.IdxOffset + i;
                    const ImDrawVert* v = list->VtxBuffer.Data + cmd.VtxOffset;
                    triangle(v[idx[0]], v[idx[1]], v[idx[2]], cmd.ClipRect, image);
                }
            }
        }
    }

    const RgbaImage& canvas() const { return canvas_; }

private:
    static std::array<float, 4> sample(const RgbaImage* image, ImVec2 uv) {
        if (!image) return {1, 1, 1, 1};
        // Texel centres lie at half units: with a width of 4, uv 0.5 gives 1.5, an even mix of
        // texels 1 and 2. Clamping repeats the border texel.
        const float fx = std::clamp(uv.x * image->width - 0.5f, 0.0f, float(image->width - 1));
        const float fy = std::clamp(uv.y * image->height - 0.5f, 0.0f, float(image->height - 1));
        const auto x0 = std::uint32_t(fx), y0 = std::uint32_t(fy);
        const auto x1 = std::min(x0 + 1, image->width - 1), y1 = std::min(y0 + 1, image->height - 1);
        const float ax = fx - x0, ay = fy - y0;
        std::array<float, 4> out{};
        for (int c = 0; c < 4; ++c) {
            const float top = image->at(x0, y0)[c] * (1 - ax) + image->at(x1, y0)[c] * ax;
            const float bottom = image->at(x0, y1)[c] * (1 - ax) + image->at(x1, y1)[c] * ax;
            out[c] = (top * (1 - ay) + bottom * ay) / 255.0f;
        }
        return out;
    }

    static std::array<float, 4> colour(ImU32 c) {
        return {(c & 0xFF) / 255.0f, ((c >> 8) & 0xFF) / 255.0f, ((c >> 16) & 0xFF) / 255.0f, (c >> 24) / 255.0f};
    }

    void triangle(const ImDrawVert& a, const ImDrawVert& b, const ImDrawVert& c, ImVec4 clip, const RgbaImage* image) {
        // Twice the signed area. The weights below divide by it, so either winding gives positive
        // weights inside.
        const float area = (b.pos.x - a.pos.x) * (c.pos.y - a.pos.y) - (c.pos.x - a.pos.x) * (b.pos.y - a.pos.y);
        if (std::fabs(area) < 1e-6f) return;
        // The triangle's box, cut to clip and canvas, is rounded outwards: a right clip edge at
        // 10.3 still lets pixel 10 through.
        const int x0 = std::max(0, int(std::floor(std::max(clip.x, std::min({a.pos.x, b.pos.x, c.pos.x})))));
        const int y0 = std::max(0, int(std::floor(std::max(clip.y, std::min({a.pos.y, b.pos.y, c.pos.y})))));
        const int x1 = std::min(int(canvas_.width), int(std::ceil(std::min(clip.z, std::max({a.pos.x, b.pos.x, c.pos.x})))));
        const int y1 = std::min(int(canvas_.height), int(std::ceil(std::min(clip.w, std::max({a.pos.y, b.pos.y, c.pos.y})))));
        const auto ca = colour(a.col), cb = colour(b.col), cc = colour(c.col);
        for (int y = y0; y < y1; ++y)
            for (int x = x0; x < x1; ++x) {
                const float px = x + 0.5f, py = y + 0.5f;
                const float w0 = ((b.pos.x - px) * (c.pos.y - py) - (c.pos.x - px) * (b.pos.y - py)) / area;
                const float w1 = ((c.pos.x - px) * (a.pos.y - py) - (a.pos.x - px) * (c.pos.y - py)) / area;
                const float w2 = 1 - w0 - w1;
                if (w0 < 0 || w1 < 0 || w2 < 0) continue;
                const ImVec2 uv(w0 * a.uv.x + w1 * b.uv.x + w2 * c.uv.x, w0 * a.uv.y + w1 * b.uv.y + w2 * c.uv.y);
                const auto texel = sample(image, uv);
                std::array<float, 4> src{};
                for (int k = 0; k < 4; ++k) src[k] = (w0 * ca[k] + w1 * cb[k] + w2 * cc[k]) * texel[k];
                std::uint8_t* dst = canvas_.at(std::uint32_t(x), std::uint32_t(y));
                // Straight-alpha blend that leaves the canvas alpha at 255. White at alpha 0.5
                // over 21 gives 127.5 + 10.5 = 138.
                for (int k = 0; k < 3; ++k)
                    dst[k] = std::uint8_t(std::lround(src[k] * 255 * src[3] + dst[k] * (1 - src[3])));
            }
    }

    RgbaImage canvas_;
    std::map<ImTextureID, RgbaImage> textures_;
};

}  // namespace kivo::test
