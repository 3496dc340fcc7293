#pragma once
// Reading back what a frame put on the draw lists: vertices by colour, their
// distances from a point, and the clip rectangle they were drawn under.

#include <imgui.h>

#include <algorithm>
#include <cmath>
#include <limits>
#include <vector>

#include "theme/widget_harness.hpp"

namespace kivo::guide::editor::test {

struct Drawn {
    ImVec2 pos, uv;
    ImU32 col;
    ImVec4 clip;
};

// Every indexed vertex of the frame, with the clip rectangle of its command.
inline std::vector<Drawn> drawn_vertices(const ImDrawData* data) {
    std::vector<Drawn> out;
    for (int l = 0; l < data->CmdListsCount; ++l) {
        const ImDrawList* list = data->CmdLists[l];
        for (const ImDrawCmd& cmd : list->CmdBuffer)
            for (unsigned i = 0; i < cmd.ElemCount; ++i) {
                const ImDrawVert& v = list->VtxBuffer[cmd.VtxOffset + list->IdxBuffer[cmd.IdxOffset + i]];
                out.push_back({v.pos, v.uv, v.col, cmd.ClipRect});
            }
    }
    return out;
}

inline std::vector<Drawn> of_colour(const std::vector<Drawn>& all, ImU32 col) {
    std::vector<Drawn> out;
    std::copy_if(all.begin(), all.end(), std::back_inserter(out), [&](const Drawn& d) { return d.col == col; });
    return out;
}

struct Reach {
    float nearest = std::numeric_limits<float>::max(), farthest = 0;
};

inline Reach reach(const std::vector<Drawn>& vertices, ImVec2 from) {
    Reach r;
    for (const Drawn& d : vertices) {
        const float dist = std::hypot(d.pos.x - from.x, d.pos.y - from.y);
        r.nearest = std::min(r.nearest, dist);
        r.farthest = std::max(r.farthest, dist);
    }
    return r;
}

struct Box {
    ImVec2 min{std::numeric_limits<float>::max(), std::numeric_limits<float>::max()};
    ImVec2 max{std::numeric_limits<float>::lowest(), std::numeric_limits<float>::lowest()};
};

inline Box bounds(const std::vector<Drawn>& vertices) {
    Box b;
    for (const Drawn& d : vertices) {
        b.min = ImVec2(std::min(b.min.x, d.pos.x), std::min(b.min.y, d.pos.y));
        b.max = ImVec2(std::max(b.max.x, d.pos.x), std::max(b.max.y, d.pos.y));
    }
    return b;
}

// A harness whose shapes keep their exact outlines: no anti-aliasing fringe.
inline void exact_shapes(kivo::test::WidgetHarness& h) {
    ImGuiStyle style = h.gui().style();
    style.AntiAliasedLines = false;
    style.AntiAliasedLinesUseTex = false;
    style.AntiAliasedFill = false;
    h.gui().set_style(style);
}

}  // namespace kivo::guide::editor::test
