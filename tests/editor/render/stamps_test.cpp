/*
 * Pins the geometry that stamp_pieces builds from a shape, a centre and a size. Each piece carries
 * a variant in v, and std::get throws when the piece is of another kind, so fetching a piece by
 * index also fixes the order in which a shape's parts come. Coordinates have y growing downward.
 * Size checks on the lists use ASSERT because the indexing after them would otherwise read past
 * the end.
 */
#include "editor/render/stamps.hpp"

#include <gtest/gtest.h>

namespace kivo::editor::render {
namespace {

TEST(Stamps, CheckIsOneScaledPolyline) {
    const auto pieces = stamp_pieces(StampShape::Check, 100, 100, 40);
    ASSERT_EQ(pieces.size(), 1u);
    const auto& s = std::get<StampPiece::Strokes>(pieces[0].v);
    ASSERT_EQ(s.lines.size(), 1u);
    // Offsets from the centre scale with half the size, here 20: the first point is 100 - 0.45 *
    // 20 = 91 across and 100 + 0.02 * 20 = 100.4 down.
    const P want[] = {{91, 100.4f}, {97.6f, 107}, {109.6f, 94}};
    ASSERT_EQ(s.lines[0].size(), 3u);
    for (int i = 0; i < 3; ++i) {
        EXPECT_NEAR(s.lines[0][i].x, want[i].x, 1e-4);
        EXPECT_NEAR(s.lines[0][i].y, want[i].y, 1e-4);
    }
    EXPECT_FLOAT_EQ(s.width, 4);
}

TEST(Stamps, LabelsScaleWithTheStamp) {
    const auto pieces = stamp_pieces(StampShape::Warning, 0, 0, 50);
    ASSERT_EQ(pieces.size(), 1u);
    // The label's size follows the stamp's: 0.62 * 50 = 31.
    EXPECT_EQ(std::get<StampPiece::Label>(pieces[0].v), (StampPiece::Label{"!", 31}));
    EXPECT_EQ(std::get<StampPiece::Label>(stamp_pieces(StampShape::Info, 0, 0, 50)[0].v).text, "i");
}

TEST(Stamps, ThumbsDownMirrorsThumbsUp) {
    // Size 2 makes half the size 1, so the coordinates below read directly as fractions of it.
    const auto up = stamp_pieces(StampShape::ThumbsUp, 0, 0, 2);
    const auto down = stamp_pieces(StampShape::ThumbsDown, 0, 0, 2);
    ASSERT_EQ(up.size(), 9u);
    ASSERT_EQ(down.size(), 9u);
    const auto& tip_up = std::get<StampPiece::FillInk>(up[5].v).points;
    const auto& tip_down = std::get<StampPiece::FillInk>(down[5].v).points;
    EXPECT_NEAR(tip_up[0].y, -0.5f, 1e-6);
    EXPECT_NEAR(tip_down[0].x, 0.07f, 1e-6);
    EXPECT_NEAR(tip_down[0].y, 0.5f, 1e-6);
    for (std::size_t i = 0; i < tip_up.size(); ++i) EXPECT_FLOAT_EQ(tip_down[i].y, -tip_up[i].y);
    EXPECT_TRUE(std::holds_alternative<StampPiece::FillStamp>(down[8].v));
}

TEST(Stamps, FillPiecesStartWithTheirCentre) {
    // Beyond the corners, each count has room for the centre and a closing point: a triangle gives
    // 3 + 2 = 5, a five-pointed star 10 + 2 = 12.
    EXPECT_EQ(circle_points(0, 0, 1).size(), 50u);
    EXPECT_EQ(star_points(0, 0, 5, 1, 0.5f).size(), 12u);
    EXPECT_EQ(polygon_points({{0, 0}, {3, 0}, {0, 3}}).size(), 5u);
    EXPECT_EQ(polygon_points({{0, 0}, {3, 0}, {0, 3}})[0], (P{1, 1}));
    const auto star = star_points(0, 0, 5, 1, 0.5f);
    EXPECT_NEAR(star[1].x, 0, 1e-6);   // first point straight up
    EXPECT_NEAR(star[1].y, -1, 1e-6);
    EXPECT_NEAR(std::hypot(star[2].x, star[2].y), 0.5f, 1e-6);
    const auto circle = circle_points(2, 3, 1);
    // Compared exactly: the rim must end at centre plus radius, 2 + 1.
    EXPECT_EQ(circle.back().x, 3.0f);
    // Pieces built in place have the lengths their recipes give.
    EXPECT_EQ(std::get<StampPiece::FillInk>(stamp_pieces(StampShape::Heart, 0, 0, 2)[0].v).points.size(), 50u);
    EXPECT_EQ(std::get<StampPiece::FillInk>(stamp_pieces(StampShape::Eye, 0, 0, 2)[0].v).points.size(), 34u);
    const auto lock = stamp_pieces(StampShape::Lock, 0, 0, 2);
    EXPECT_EQ(std::get<StampPiece::Strokes>(lock[0].v).lines[0].size(), 27u);
    EXPECT_EQ(std::get<StampPiece::Strokes>(stamp_pieces(StampShape::Clock, 0, 0, 2)[0].v).lines[0].size(), 49u);
}

TEST(Stamps, EveryShapeHasPiecesAndSizeZeroCollapses) {
    for (std::size_t i = 0; i < model::kStampShapeCount; ++i) {
        const auto pieces = stamp_pieces(StampShape(i), 7, 9, 0);
        // An empty list would skip the loop below and pass unnoticed.
        ASSERT_FALSE(pieces.empty()) << i;
        for (const auto& p : pieces) {
            std::vector<P> pts;
            if (const auto* s = std::get_if<StampPiece::Strokes>(&p.v)) {
                for (const auto& l : s->lines) pts.insert(pts.end(), l.begin(), l.end());
                EXPECT_EQ(s->width, 0);
            } else if (const auto* f = std::get_if<StampPiece::FillInk>(&p.v)) {
                pts = f->points;
            } else if (const auto* c = std::get_if<StampPiece::FillStamp>(&p.v)) {
                pts = c->points;
            }
            // With size 0 every offset vanishes, leaving the bare centre. Labels have no points,
            // so pts stays empty for them and nothing is compared.
            for (const P& q : pts) EXPECT_EQ(q, (P{7, 9})) << i;
        }
    }
}

}  // namespace
}  // namespace kivo::editor::render
