/*
 * Finds how far the page moved up between two grabs, working on row signatures rather than pixels.
 * Identical and nearly identical frames are answered first, with a zero shift. Otherwise the rows
 * that stay put at the top and bottom are cut away, and score_shift rates each shift of the band
 * between them. The best one counts as a movement only with enough hits among the rows it
 * compared.
 */
#include "scroll/movement.hpp"

#include <algorithm>
#include <vector>

#include "scroll/row_signatures.hpp"

namespace kivo::scroll {

namespace {

constexpr std::uint32_t kMinBand = 16;
constexpr std::uint32_t kMinHits = 6;

struct Candidate {
    std::uint32_t shift = 0;
    std::uint32_t hits = 0;
    std::uint32_t compared = 0;
    float score = 0;
};

// One shift's score: sampled rows of the moving band, skipping rows flat in both frames.
Candidate score_shift(const std::vector<RowSignature>& a, const std::vector<RowSignature>& b,
                      const std::vector<bool>& a_textured, const std::vector<bool>& b_textured,
                      std::uint32_t header, std::uint32_t band, std::uint32_t shift) {
    Candidate c{shift};
    std::uint32_t length = band - shift;
    std::uint32_t step = std::max(length / 300, 1u);
    for (std::uint32_t k = 0; k < length; k += step) {
        // The page moves up, so new row k is looked for at old row shift + k.
        std::uint32_t ra = header + shift + k, rb = header + k;
        if (!a_textured[ra] && !b_textured[rb]) continue;
        ++c.compared;
        if (sample_hit(a[ra], b[rb])) ++c.hits;
    }
    // The added 6 holds back shifts judged on few rows, 6 hits of 6 scoring 0.5 against 0.91 for
    // 60 of 60, and keeps the division defined when every row was skipped.
    c.score = float(c.hits) / float(c.compared + 6);
    return c;
}

bool any_of(const std::vector<bool>& textured, std::uint32_t from, std::uint32_t to) {
    return std::any_of(textured.begin() + from, textured.begin() + to, [](bool t) { return t; });
}

}  // namespace

std::optional<Movement> find_movement(const RgbaImage& prev, const RgbaImage& cur) {
    auto a = row_signatures(prev);
    auto b = row_signatures(cur);
    auto rows = std::uint32_t(std::min(a.size(), b.size()));

    std::uint32_t top = 0;
    while (top < rows && rows_match(a[top], b[top])) ++top;
    if (top == rows) return Movement{};

    std::vector<bool> a_textured(rows), b_textured(rows);
    std::uint32_t textured = 0, unchanged = 0;
    for (std::uint32_t i = 0; i < rows; ++i) {
        a_textured[i] = is_textured(a[i]);
        b_textured[i] = is_textured(b[i]);
        if (!a_textured[i] && !b_textured[i]) continue;
        ++textured;
        if (rows_match(a[i], b[i])) ++unchanged;
    }
    if (textured >= 6 && 10 * unchanged >= 8 * textured) return Movement{};

    std::uint32_t cap = 2 * rows / 5;
    std::uint32_t header = std::min(top, cap);
    std::uint32_t still = 0;
    while (still < cap && rows_match(a[rows - 1 - still], b[rows - 1 - still])) ++still;
    std::uint32_t band = rows > header + still ? rows - header - still : 0;
    if (band < kMinBand) return std::nullopt;
    // The lines all scrolled out, over blank page: nothing more will come.
    if (!any_of(b_textured, header, header + band) && any_of(a_textured, header, header + band)) return Movement{};
    std::uint32_t footer = any_of(a_textured, rows - still, rows) ? still : 0;

    // At least an eighth of the band, and no less than 8 rows, must still overlap: a band of 400
    // tries shifts 0 to 350.
    std::uint32_t margin = std::max(band / 8, 8u);
    Candidate best;
    for (std::uint32_t s = 0; s + margin <= band; ++s) {
        Candidate c = score_shift(a, b, a_textured, b_textured, header, band, s);
        if (c.score > best.score) best = c;
    }
    // Six hits of ten pass; five of five do not.
    if (best.hits >= kMinHits && 10 * best.hits >= 6 * best.compared) return Movement{best.shift, still, footer};
    return std::nullopt;
}

}  // namespace kivo::scroll
