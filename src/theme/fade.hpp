#pragma once
// Fading what a window drew: a panel whose controls wait (ImGui's disabled
// state only dims ImGui's own colours, not the ones our widgets paint).

#include <imgui.h>

namespace kivo::theme {

// Multiplies the opacity of every vertex `list` got from index `from` on by `k`.
void fade_vertices(ImDrawList* list, int from, float k);

// While alive and `on`, what the current window draws is faded by `k`.
class FadeScope {
public:
    FadeScope(bool on, float k);
    ~FadeScope();
    FadeScope(const FadeScope&) = delete;
    FadeScope& operator=(const FadeScope&) = delete;

private:
    ImDrawList* list_ = nullptr;
    int from_ = 0;
    float k_ = 1;
};

}  // namespace kivo::theme
