#pragma once
// Where a frame put what it drew: the boxes of the triangles of a draw list
// that have one colour, flat (shapes) or textured (glyphs, pictures), so that
// tests can say what covers what.

#include <imgui.h>

#include <algorithm>
#include <optional>
#include <string_view>
#include <vector>

namespace kivo::test {

struct Box {
    float left = 0, top = 0, right = 0, bottom = 0;
    // Overlapping by more than a hair: edges that touch do not count.
    bool intersects(const Box& o) const {
        constexpr float kHair = 0.5f;
        return left < o.right - kHair && o.left < right - kHair && top < o.bottom - kHair && o.top < bottom - kHair;
    }
    bool contains(const Box& o) const {
        return left <= o.left && top <= o.top && right >= o.right && bottom >= o.bottom;
    }
};

enum class Fill { Flat, Textured };

// The box of each triangle of `list` whose three corners have `colour`:
// flat ones sample the font atlas's white pixel (filled shapes), textured
// ones anything else (glyphs, pictures, textured lines).
inline std::vector<Box> triangle_boxes(const ImDrawList& list, ImU32 colour, Fill fill) {
    const ImVec2 white = ImGui::GetIO().Fonts->TexUvWhitePixel;
    const auto is_white = [&](const ImDrawVert& v) { return v.uv.x == white.x && v.uv.y == white.y; };
    std::vector<Box> boxes;
    for (const ImDrawCmd& cmd : list.CmdBuffer) {
        if (cmd.UserCallback) continue;
        for (unsigned i = 0; i + 2 < cmd.ElemCount; i += 3) {
            const ImDrawIdx* idx = list.IdxBuffer.Data + cmd.IdxOffset + i;
            const ImDrawVert* v = list.VtxBuffer.Data + cmd.VtxOffset;
            const ImDrawVert& a = v[idx[0]];
            const ImDrawVert& b = v[idx[1]];
            const ImDrawVert& c = v[idx[2]];
            if (a.col != colour || b.col != colour || c.col != colour) continue;
            const bool flat = is_white(a) && is_white(b) && is_white(c);
            if (flat != (fill == Fill::Flat)) continue;
            boxes.push_back({std::min({a.pos.x, b.pos.x, c.pos.x}), std::min({a.pos.y, b.pos.y, c.pos.y}),
                             std::max({a.pos.x, b.pos.x, c.pos.x}), std::max({a.pos.y, b.pos.y, c.pos.y})});
        }
    }
    return boxes;
}

// The box around all of them; none for an empty list.
inline std::optional<Box> bounds(const std::vector<Box>& boxes) {
    if (boxes.empty()) return std::nullopt;
    Box all = boxes.front();
    for (const Box& b : boxes) {
        all.left = std::min(all.left, b.left);
        all.top = std::min(all.top, b.top);
        all.right = std::max(all.right, b.right);
        all.bottom = std::max(all.bottom, b.bottom);
    }
    return all;
}

// The list the frame drew over everything else of the main viewport (notices,
// the drop hint): the last one of the draw data, when anything was drawn there.
inline const ImDrawList* foreground_list(const ImDrawData* data) {
    if (!data || data->CmdListsCount == 0) return nullptr;
    const ImDrawList* last = data->CmdLists[data->CmdListsCount - 1];
    return last->_OwnerName && std::string_view(last->_OwnerName) == "##Foreground" ? last : nullptr;
}

}  // namespace kivo::test
