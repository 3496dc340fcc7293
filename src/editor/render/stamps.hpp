#pragma once
// The 24 stamp glyphs as short lists of pieces, designed in a unit frame (the
// disc's radius is 1, centre at the origin, y down) and delivered scaled to
// the stamp's size and moved to its centre. The compositor and the editor's
// painter draw the same pieces.

#include <string>
#include <variant>
#include <vector>

#include "editor/model/kind.hpp"

namespace kivo::editor::render {

using model::P;
using model::StampShape;

struct StampPiece {
    // Round-capped, round-joined open polylines in ink.
    struct Strokes {
        std::vector<std::vector<P>> lines;
        float width = 0.0f;
        bool operator==(const Strokes&) const = default;
    };
    // A filled polygon in ink: its centre first, then the outline, first outline point repeated.
    struct FillInk {
        std::vector<P> points;
        bool operator==(const FillInk&) const = default;
    };
    // The same, in the stamp's own colour: cuts holes back into ink.
    struct FillStamp {
        std::vector<P> points;
        bool operator==(const FillStamp&) const = default;
    };
    // One character in ink, centred on the stamp.
    struct Label {
        std::string text;
        float size = 0.0f;
        bool operator==(const Label&) const = default;
    };
    std::variant<Strokes, FillInk, FillStamp, Label> v;
    bool operator==(const StampPiece&) const = default;
};

// `size` is the stamp's diameter; the disc itself is not among the pieces.
std::vector<StampPiece> stamp_pieces(StampShape stamp, float cx, float cy, float size);

// Fill-piece builders in the unit frame; each list starts with its centre.
std::vector<P> circle_points(float x, float y, float r);
std::vector<P> star_points(float x, float y, int n, float outer, float inner);
std::vector<P> polygon_points(std::initializer_list<P> corners);

}  // namespace kivo::editor::render
