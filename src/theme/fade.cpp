/*
 * Fades drawing after the fact: the scope notes how many vertices the window's draw list holds at
 * its start, and its destructor scales the alpha of those added since.
 */
#include "theme/fade.hpp"

#include <cmath>

namespace kivo::theme {

void fade_vertices(ImDrawList* list, int from, float k) {
    for (int i = from; i < list->VtxBuffer.Size; ++i) {
        ImU32& col = list->VtxBuffer[i].col;
        const float alpha = float((col >> IM_COL32_A_SHIFT) & 0xFF) * k;
        // Alpha 200 at k 0.4 becomes 80; the colour channels stay.
        col = (col & ~IM_COL32_A_MASK) | (ImU32(std::lround(alpha)) << IM_COL32_A_SHIFT);
    }
}

FadeScope::FadeScope(bool on, float k) : k_(k) {
    if (!on) return;
    list_ = ImGui::GetWindowDrawList();
    from_ = list_->VtxBuffer.Size;
}

FadeScope::~FadeScope() {
    if (list_) fade_vertices(list_, from_, k_);
}

}  // namespace kivo::theme
