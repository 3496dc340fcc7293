/*
 * Converts colours between premultiplied and straight alpha; rounding can lose a little on the way
 * round.
 */
#include "editor/color.hpp"

#include <algorithm>

namespace kivo::editor {

Straight to_straight(Premultiplied c) {
    const int a = c[3];
    if (a == 0 || a == 255) return c;
    Straight out = c;
    for (int i = 0; i < 3; ++i) out[i] = std::uint8_t(std::clamp(float(c[i]) * 255.0f / float(a) + 0.5f, 0.0f, 255.0f));
    return out;
}

Premultiplied to_premultiplied(Straight c) {
    const unsigned a = c[3];
    if (a == 255) return c;
    if (a == 0) return {0, 0, 0, 0};
    Premultiplied out = c;
    for (int i = 0; i < 3; ++i) {
        const unsigned t = c[i] * a;
        // Divides by 255 with rounding, without a division: 200 at alpha 128 gives 25600, then
        // 100.
        out[i] = std::uint8_t((t + ((t + 128) >> 8) + 128) >> 8);
    }
    return out;
}

}  // namespace kivo::editor
