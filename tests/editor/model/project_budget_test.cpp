// A project from outside may hold only so much: its embedded pictures
// together, its marks and its points. The pictures' declared sizes are
// crafted headers over a few bytes, so a refusal here proves nothing was
// decoded first.

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "core/base64.hpp"
#include "core/bmp_writer.hpp"
#include "editor/model/project.hpp"
#include "editor/model/project_budget.hpp"
#include "test_support/png_header.hpp"

namespace kivo::editor::model {
namespace {

constexpr std::uint32_t kHuge = 11585;  // one such RGBA picture is just under 512 MiB

// A real PNG of `real_side`², whose header then declares `declared_side`²:
// the pixel data stays a few bytes.
std::vector<std::uint8_t> png_declaring(std::uint32_t real_side, std::uint32_t declared_side) {
    auto png = encode_png(RgbaImage::filled(real_side, real_side, 0xFF3366CCu));
    EXPECT_TRUE(png);
    return test_support::with_declared_size(*png, declared_side, declared_side);
}

std::vector<std::uint8_t> png_of(std::uint32_t side) { return png_declaring(side, side); }

std::string image_mark(const std::vector<std::uint8_t>& bytes) {
    return R"({"kind":{"Image":{"pos":[0,0],"w":1,"h":1,"img":")" + base64::encode(bytes) +
           R"("}},"color":[0,0,0,255],"width":1,"filled":false})";
}

constexpr std::string_view kLine = R"({"kind":{"Line":{"a":[0,0],"b":[1,1]}},"color":[0,0,0,255],"width":1,"filled":false})";

std::string project_of(const std::vector<std::string>& marks) {
    std::string text = R"({"annotations":[)";
    for (std::size_t i = 0; i < marks.size(); ++i) text += (i ? "," : "") + marks[i];
    return text + R"(],"effects":{"border_width":0,"border_color":[0,0,0,255],"shadow":false},"next_step":1})";
}

std::string pen_of(std::size_t points) {
    std::string pts;
    pts.reserve(points * 6);
    for (std::size_t i = 0; i < points; ++i) pts += i ? ",[1,2]" : "[1,2]";
    return R"({"kind":{"Pen":{"pts":[)" + pts + R"(]}},"color":[0,0,0,255],"width":1,"filled":false})";
}

struct BudgetCase {
    const char* name;
    std::vector<std::string> marks;
    // Empty when the project reads; else a piece of the error's text.
    std::string refusal;
};

void expect_case(const BudgetCase& c) {
    SCOPED_TRACE(c.name);
    auto project = Project::from_json(project_of(c.marks));
    if (c.refusal.empty()) {
        ASSERT_TRUE(project) << project.error().full();
        EXPECT_EQ(project->annotations.size(), c.marks.size());
        return;
    }
    ASSERT_FALSE(project);
    EXPECT_NE(project.error().full().find(c.refusal), std::string::npos) << project.error().full();
}

constexpr const char* kPictureLimit = "the embedded pictures of one project may take at most 512 MiB together when decoded";

TEST(ProjectBudget, EmbeddedPicturesShareOneBudgetCheckedBeforeDecoding) {
    // 11585² RGBA leaves 22,012 bytes of the 512 MiB: a 50² picture
    // (10,000 bytes) fits beside it, a 100² one (40,000 bytes) does not.
    const BudgetCase cases[] = {
        {"a few small pictures", {image_mark(png_of(100)), image_mark(png_of(100)), image_mark(png_of(3))}, ""},
        {"over by declared size: refused before its data is read",
         {image_mark(png_of(100)), image_mark(png_declaring(1, kHuge))}, kPictureLimit},
        {"eight huge pictures after a small one", [] {
             std::vector<std::string> m{image_mark(png_of(100))};
             for (int i = 0; i < 8; ++i) m.push_back(image_mark(png_declaring(1, kHuge)));
             return m;
         }(), kPictureLimit},
    };
    for (const BudgetCase& c : cases) expect_case(c);
}

TEST(ProjectBudget, UnderBudgetHugeDeclaredPictureIsNotTheBudgetsRefusal) {
    auto project = Project::from_json(project_of({image_mark(png_of(50)), image_mark(png_declaring(1, kHuge))}));
    ASSERT_FALSE(project);
    EXPECT_EQ(project.error().full().find("at most 512 MiB together"), std::string::npos) << project.error().full();
}

TEST(ProjectBudget, OtherFormatsAreDecodedWithWhatIsLeft) {
    // A BMP declaring 11585² after a 100² PNG: the decoder is given only what
    // the budget has left and refuses from the header.
    auto bmp = encode_bmp(RgbaImage::filled(1, 1, 0xFF000000u), BmpPixels::Rgb24);
    ASSERT_TRUE(bmp);
    std::vector<std::uint8_t> bytes = *bmp;
    for (int i = 0; i < 4; ++i) {
        bytes[18 + i] = static_cast<std::uint8_t>(kHuge >> (8 * i));
        bytes[22 + i] = static_cast<std::uint8_t>(kHuge >> (8 * i));
    }
    auto project = Project::from_json(project_of({image_mark(png_of(100)), image_mark(bytes)}));
    ASSERT_FALSE(project);
    EXPECT_NE(project.error().full().find("too large"), std::string::npos) << project.error().full();
}

TEST(ProjectBudget, MarksAndPointsAreCounted) {
    const BudgetCase cases[] = {
        {"100,000 marks", std::vector<std::string>(kProjectLimits.marks, std::string(kLine)), ""},
        {"100,001 marks", std::vector<std::string>(kProjectLimits.marks + 1, std::string(kLine)),
         "a project may hold at most 100000 marks"},
        {"4,000,000 points in two strokes", {pen_of(2'000'000), pen_of(2'000'000)}, ""},
        {"4,000,001 points in two strokes: the total counts, not each stroke", {pen_of(2'000'000), pen_of(2'000'001)},
         "the strokes of one project may hold at most 4000000 points together"},
    };
    for (const BudgetCase& c : cases) expect_case(c);
}

TEST(ProjectBudget, EachProjectHasItsOwnBudget) {
    // Reading one project after another starts afresh, and outside a project
    // nothing is counted.
    const std::string half(project_of(std::vector<std::string>(kProjectLimits.marks, std::string(kLine))));
    ASSERT_TRUE(Project::from_json(half));
    ASSERT_TRUE(Project::from_json(half));
    EXPECT_EQ(ProjectBudget::current(), nullptr);
}

TEST(ProjectBudget, TakesShares) {
    ProjectBudget budget(ProjectLimits{.picture_bytes = 400, .marks = 2, .points = 5});
    EXPECT_EQ(ProjectBudget::current(), &budget);
    EXPECT_TRUE(budget.pictures().take(10, 10));
    EXPECT_FALSE(budget.pictures().take(1, 1));
    EXPECT_FALSE(budget.pictures().take(1ull << 33, 1ull << 33));  // would overflow 64 bits
    EXPECT_TRUE(budget.take_mark());
    EXPECT_TRUE(budget.take_mark());
    EXPECT_FALSE(budget.take_mark());
    EXPECT_TRUE(budget.take_points(5));
    EXPECT_FALSE(budget.take_points(1));
    {
        ProjectBudget inner;
        EXPECT_EQ(ProjectBudget::current(), &inner);
    }
    EXPECT_EQ(ProjectBudget::current(), &budget);
}

}  // namespace
}  // namespace kivo::editor::model
