#pragma once
// The guide editor's views in headless toolkit frames: a guide of solid
// pictures, the window that holds a view, and readers of what was drawn.

#include <imgui.h>
#include <imgui_internal.h>

#include <algorithm>
#include <map>
#include <string>
#include <string_view>
#include <utility>

#include "guide/editor/guide_editor.hpp"
#include "guide/guide_fixtures.hpp"
#include "test_support/temp_dir.hpp"
#include "theme/widget_harness.hpp"

namespace kivo::guide::editor::testing {

// `count` steps titled "step 0", "step 1", … on w × h pictures of their own.
inline GuideDoc guide_of(std::size_t count, std::uint32_t w = 396, std::uint32_t h = 120) {
    GuideDoc doc;
    doc.title = "Guide";
    for (std::size_t i = 0; i < count; ++i)
        doc.steps.push_back(
            guide::test::make_step(guide::test::solid_shot(0xff000000u | std::uint32_t(i * 40 + 20), w, h),
                                   "step " + std::to_string(i)));
    return doc;
}

inline std::vector<std::string> titles(const GuideEditor& e) {
    std::vector<std::string> out;
    for (const GuideStep& s : e.doc.steps) out.push_back(s.title);
    return out;
}

// The window ImGui made for a child named `name` inside the harness window.
inline ImGuiWindow* child_window(std::string_view name) {
    for (ImGuiWindow* w : GImGui->Windows)
        if (std::string_view(w->Name).find(std::string("/") + std::string(name) + "_") != std::string_view::npos)
            return w;
    return nullptr;
}

// The characters `font` drew in the frame, in drawing order (blanks draw nothing).
inline std::u32string text_drawn(const ImDrawData* data, ImFont* font) {
    std::map<std::pair<float, float>, ImWchar> by_corner;
    for (const ImFontGlyph& g : font->Glyphs)
        if (g.Visible) by_corner.emplace(std::pair{g.U0, g.V0}, ImWchar(g.Codepoint));
    std::u32string out;
    for (int l = 0; l < data->CmdListsCount; ++l) {
        const auto& v = data->CmdLists[l]->VtxBuffer;
        for (int i = 0; i + 3 < v.Size; ++i) {
            auto it = by_corner.find({v[i].uv.x, v[i].uv.y});
            if (it == by_corner.end()) continue;
            const ImFontGlyph* g = font->FindGlyphNoFallback(it->second);
            if (g && v[i + 2].uv.x == g->U1 && v[i + 2].uv.y == g->V1) {
                out += char32_t(it->second);
                i += 3;
            }
        }
    }
    return out;
}

// `text` without blanks, as text_drawn gives it.
inline std::u32string glyphs_of(std::u32string_view text) {
    std::u32string out;
    for (char32_t c : text)
        if (c != U' ') out += c;
    return out;
}

}  // namespace kivo::guide::editor::testing
