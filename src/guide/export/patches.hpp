#pragma once
// Where two consecutive step pictures differ, as a few rectangles of 32 × 32
// cells, so that a step can be drawn as the previous step plus patches.

#include <cstdint>
#include <optional>
#include <vector>

#include "guide/export/export_cache.hpp"

namespace kivo::guide::page_export {

inline constexpr std::uint32_t kCellSize = 32;

// Cells [x0, x1) × [y0, y1), in cell units.
struct CellRect {
    std::uint32_t x0 = 0, y0 = 0, x1 = 0, y1 = 0;
    bool operator==(const CellRect&) const = default;
};

// One flag per cell, row by row; the last column and row may be narrower.
struct CellMask {
    std::uint32_t columns = 0;
    std::uint32_t rows = 0;
    std::vector<bool> changed;

    // Two pictures of the same size; a cell is changed when any byte differs.
    static CellMask compare(const RgbaImage& before, const RgbaImage& after);
    // The changed cells as one-cell rectangles, row by row, left to right.
    std::vector<CellRect> set_cells() const;
};

// Merges rectangles that overlap, touch or leave a gap of at most one cell,
// until nothing merges; more than 24 left become their bounding rectangle.
std::vector<CellRect> merge_cells(std::vector<CellRect> rects);

struct PixelRect {
    std::uint32_t x = 0, y = 0, w = 0, h = 0;
    bool operator==(const PixelRect&) const = default;
};

// The patch rectangles in pixels, or none when the second picture is better
// drawn whole (another size, or more than half its area changed).
std::optional<std::vector<PixelRect>> patch_rects(const RgbaImage& before, const RgbaImage& after);

// The patches, each encoded; none for a whole picture.
Result<PatchesRef> changed_patches(const RgbaImage& before, const RgbaImage& after,
                                   std::optional<std::uint8_t> jpeg);

}  // namespace kivo::guide::page_export
