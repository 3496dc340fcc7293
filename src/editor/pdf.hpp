#pragma once
// A one-page PDF 1.4 that shows one JPEG picture at 96 pixels per inch.

#include <cstdint>
#include <span>
#include <string_view>
#include <vector>

#include "core/error.hpp"
#include "core/image.hpp"

namespace kivo::editor::pdf {

// Appends object number offsets.size() + 1 ("N 0 obj\n", body, "\nendobj\n")
// and records where it starts, for the cross-reference table.
void write_object(std::vector<std::size_t>& offsets, std::vector<std::uint8_t>& output,
                  std::span<const std::uint8_t> body);
void write_object(std::vector<std::size_t>& offsets, std::vector<std::uint8_t>& output, std::string_view body);

// The whole file for an opaque picture (its alpha is ignored): the picture as
// a JPEG of quality 92 on a page of W x 0.75 by H x 0.75 points.
Result<std::vector<std::uint8_t>> one_page_pdf(const RgbaImage& opaque);

}  // namespace kivo::editor::pdf
