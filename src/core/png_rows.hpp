#pragma once
// A PNG's rows one at a time, both ways: writing a picture that is converted
// only to be written (each row converted as the encoder reaches it, so that no
// converted copy of the whole picture is made), and reading a picture for a
// caller that keeps only what it makes of the rows (a small preview of a large
// one). Apart from image.hpp, which nearly every file includes.

#include <cstdint>
#include <functional>
#include <span>
#include <vector>

#include "core/error.hpp"
#include "core/image.hpp"

namespace kivo {

// What the encoder does to each row before it writes it: `n` RGBA pixels
// from `in` into `out`, each pixel's alpha kept.
using RowConversion = std::function<void(const std::uint8_t* in, std::uint8_t* out, std::uint32_t n)>;

// encode_png() of the picture with every row converted by `convert` first.
Result<std::vector<std::uint8_t>> encode_png(const RgbaImage& image, const RowConversion& convert, int level = 6);

// Told the picture's size before its first row.
using RowStart = std::function<void(PictureSize)>;
// Row `y` as 8-bit RGBA (straight alpha), valid during the call; returns
// whether later rows are still wanted.
using RowSink = std::function<bool(std::uint32_t y, const std::uint8_t* rgba)>;

// Reads a PNG (any colour type and depth, as decode_png() does) row by row,
// top to bottom, holding one row at a time; an interlaced one is whole only
// after its last pass, so it is decoded whole first. Refuses a picture whose
// pixel data would exceed `max_bytes` before `start` is told anything. An
// error after some rows (a file cut short) comes after their sinking.
Result<void> read_png_rows(std::span<const std::uint8_t> bytes, const RowStart& start, const RowSink& sink,
                           std::uint64_t max_bytes = kMaxDecodedBytes);

// A picture held whole handed to `sink` the same way, while it wants rows.
void sink_rows(const RgbaImage& image, const RowSink& sink);

}  // namespace kivo
