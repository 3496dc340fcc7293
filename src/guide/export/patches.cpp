/*
 * Turns the difference between two pictures into encoded patches. Equally sized pictures are
 * compared cell by cell, the changed cells are merged into larger rectangles, and these are scaled
 * to pixels, cut out of the later picture and encoded. The result keeps three cases apart: an
 * empty reference asks for the whole picture, a list without layers means that nothing changed,
 * and any other list holds the patches.
 */
#include "guide/export/patches.hpp"

#include <algorithm>
#include <cstring>

#include "guide/export/encoding.hpp"

namespace kivo::guide::page_export {

namespace {

constexpr std::size_t kMostPatches = 24;

// Ends are exclusive, so the + 1 lets one cell lie between: [0, 1) and [2, 3) are near since 2 <=
// 1 + 1, while [0, 1) and [3, 4) are not. Both axes must pass, which takes in diagonal neighbours.
bool near(const CellRect& a, const CellRect& b) {
    return a.x0 <= b.x1 + 1 && b.x0 <= a.x1 + 1 && a.y0 <= b.y1 + 1 && b.y0 <= a.y1 + 1;
}

CellRect bounding(const CellRect& a, const CellRect& b) {
    return {std::min(a.x0, b.x0), std::min(a.y0, b.y0), std::max(a.x1, b.x1), std::max(a.y1, b.y1)};
}

// Rounds up, so a narrower rest gets a cell of its own: 100 pixels take 4 cells, 96 take 3.
std::uint32_t cells_for(std::uint32_t pixels) { return (pixels + kCellSize - 1) / kCellSize; }

// Copies row by row because the picture's rows may be longer than the patch's. The rectangle must
// lie inside the picture.
RgbaImage crop(const RgbaImage& picture, const PixelRect& r) {
    RgbaImage out{r.w, r.h, std::vector<std::uint8_t>(std::size_t(r.w) * r.h * 4)};
    for (std::uint32_t y = 0; y < r.h; ++y) std::memcpy(out.at(0, y), picture.at(r.x, r.y + y), std::size_t(r.w) * 4);
    return out;
}

}  // namespace

CellMask CellMask::compare(const RgbaImage& before, const RgbaImage& after) {
    CellMask mask{cells_for(after.width), cells_for(after.height), {}};
    mask.changed.assign(std::size_t(mask.columns) * mask.rows, false);
    for (std::uint32_t y = 0; y < after.height; ++y) {
        for (std::uint32_t column = 0; column < mask.columns; ++column) {
            const std::size_t cell = std::size_t(y / kCellSize) * mask.columns + column;
            if (mask.changed[cell]) continue;
            const std::uint32_t x = column * kCellSize;
            // The last column compares only pixels that exist: at a width of 100 it covers 4 of
            // them, 16 bytes.
            const std::size_t bytes = std::size_t(std::min(kCellSize, after.width - x)) * 4;
            if (std::memcmp(before.at(x, y), after.at(x, y), bytes) != 0) mask.changed[cell] = true;
        }
    }
    return mask;
}

std::vector<CellRect> CellMask::set_cells() const {
    std::vector<CellRect> out;
    for (std::uint32_t row = 0; row < rows; ++row)
        for (std::uint32_t column = 0; column < columns; ++column)
            if (changed[std::size_t(row) * columns + column]) out.push_back({column, row, column + 1, row + 1});
    return out;
}

std::vector<CellRect> merge_cells(std::vector<CellRect> rects) {
    for (bool merged = true; merged;) {
        merged = false;
        for (std::size_t a = 0; a < rects.size(); ++a) {
            for (std::size_t b = a + 1; b < rects.size();) {
                if (!near(rects[a], rects[b])) {
                    ++b;
                    continue;
                }
                rects[a] = bounding(rects[a], rects[b]);
                // The last rectangle fills the gap and b stays, so that one is compared next.
                // Rectangles already passed were compared with the smaller a, hence another round
                // after any merge.
                rects[b] = rects.back();
                rects.pop_back();
                merged = true;
            }
        }
    }
    if (rects.size() > kMostPatches) {
        CellRect all = rects.front();
        for (const CellRect& r : rects) all = bounding(all, r);
        rects = {all};
    }
    return rects;
}

std::optional<std::vector<PixelRect>> patch_rects(const RgbaImage& before, const RgbaImage& after) {
    if (before.width != after.width || before.height != after.height) return std::nullopt;
    std::vector<PixelRect> out;
    double area = 0;
    for (const CellRect& c : merge_cells(CellMask::compare(before, after).set_cells())) {
        const std::uint32_t x = c.x0 * kCellSize, y = c.y0 * kCellSize;
        PixelRect r{x, y, std::min(after.width, c.x1 * kCellSize) - x, std::min(after.height, c.y1 * kCellSize) - y};
        area += double(r.w) * r.h;
        out.push_back(r);
    }
    // Merged rectangles do not overlap, so no pixel is counted twice, but unchanged cells they
    // took in count too. Exactly half is still drawn as patches.
    if (area > double(after.width) * after.height * 0.5) return std::nullopt;
    return out;
}

Result<PatchesRef> changed_patches(const RgbaImage& before, const RgbaImage& after, std::optional<std::uint8_t> jpeg) {
    auto rects = patch_rects(before, after);
    if (!rects) return PatchesRef{};
    auto layers = std::make_shared<LayerList>();
    for (const PixelRect& r : *rects) {
        auto encoded = image_data_url(crop(after, r), jpeg);
        if (!encoded) return fail(std::move(encoded.error()));
        layers->push_back({std::make_shared<const EncodedImage>(std::move(*encoded)), r.x, r.y, r.w, r.h});
    }
    return PatchesRef(std::move(layers));
}

}  // namespace kivo::guide::page_export
