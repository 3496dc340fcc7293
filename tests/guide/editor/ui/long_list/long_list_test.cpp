// The steps list of a guide of 100,000 steps in real toolkit frames without a
// window: a frame costs the rows in view wherever the list is scrolled, and
// the rows kept between frames follow every change of the steps.

#include <gtest/gtest.h>

#include <cstdlib>
#include <new>

#include "editor/editor_fixtures.hpp"
#include "guide/editor/ui/guide_ui_harness.hpp"
#include "guide/editor/ui/list_logic.hpp"
#include "guide/editor/ui/steps_list.hpp"
#include "guide/editor/ui/view_logic.hpp"

namespace {

// The bytes operator new handed out on this thread: the frames' own
// allocations, without those of the picture decoder's thread.
thread_local std::size_t t_allocated = 0;

}  // namespace

// Every form without alignment is replaced, so that whatever one form
// allocates the others free. They are malloc and free underneath: the
// compiler, seeing free take what new gave, must not call that a mismatch.
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wmismatched-new-delete"
void* operator new(std::size_t n, const std::nothrow_t&) noexcept {
    t_allocated += n;
    return std::malloc(n == 0 ? 1 : n);
}
void* operator new(std::size_t n) {
    if (void* p = operator new(n, std::nothrow)) return p;
    throw std::bad_alloc();
}
void* operator new[](std::size_t n) { return operator new(n); }
void* operator new[](std::size_t n, const std::nothrow_t&) noexcept { return operator new(n, std::nothrow); }
void operator delete(void* p) noexcept { std::free(p); }
void operator delete(void* p, std::size_t) noexcept { std::free(p); }
void operator delete(void* p, const std::nothrow_t&) noexcept { std::free(p); }
void operator delete[](void* p) noexcept { std::free(p); }
void operator delete[](void* p, std::size_t) noexcept { std::free(p); }
void operator delete[](void* p, const std::nothrow_t&) noexcept { std::free(p); }
#pragma GCC diagnostic pop

namespace kivo::guide::editor {
namespace {

using testing::child_window;
using testing::guide_of;

constexpr std::size_t kLong = 100'000;
constexpr float kGap = 8, kUnderThumbnail = 44;  // between rows; a row's icon and caption

float row_height(const GuideStep& step, float list_width) {
    return thumbnail_box_height(step.shot->width, step.shot->height, list_width) + kUnderThumbnail;
}

// A list 250 x 800 points of `steps` steps sharing one picture.
class LongList {
public:
    explicit LongList(std::size_t steps) : e(Waker(), dir / "g.html", guide_of(1)) {
        const GuideStep one = e.doc.steps[0];
        e.doc.steps.assign(steps, one);
        frame();
        frame();  // the list's size is known a frame after its rows
    }

    void frame() {
        outcomes.clear();
        h.frame([&](shell::Gui& gui) { guide_steps_list(gui, e, outcomes); });
    }
    std::size_t bytes_of_a_frame() {
        const std::size_t before = t_allocated;
        frame();
        return t_allocated - before;
    }
    // Selects step `i` as the keys and the navigation row do, and lets the list follow.
    void show(std::size_t i) {
        e.selected = i;
        e.scroll_to_selection = true;
        frame();
        frame();
    }

    float width() { return child_window("steps")->Size.x; }
    // Where row `i` is on the screen now, from the rows' heights.
    RowSpan row_on_screen(std::size_t i) {
        const ImGuiWindow* list = child_window("steps");
        float top = list->Pos.y - list->Scroll.y;
        for (std::size_t k = 0; k < i; ++k) top += row_height(e.doc.steps[k], width()) + kGap;
        return {top, top + row_height(e.doc.steps[i], width())};
    }
    bool in_view(std::size_t i) {
        const ImGuiWindow* list = child_window("steps");
        const RowSpan r = row_on_screen(i);
        return r.top >= list->Pos.y - 0.5f && r.bottom <= list->Pos.y + list->Size.y + 0.5f;
    }
    // The whole list's height from its rows: what its scroll bar spans.
    float rows_height() {
        float sum = 0;
        for (const GuideStep& step : e.doc.steps) sum += row_height(step, width()) + kGap;
        return sum - kGap;
    }
    void click_row(std::size_t i) {
        const RowSpan r = row_on_screen(i);
        h.click(ImVec2(child_window("steps")->Pos.x + width() / 2, (r.top + r.bottom) / 2),
                [&](shell::Gui& gui) { guide_steps_list(gui, e, outcomes); });
    }

    test_support::TempDir dir;
    ::kivo::test::WidgetHarness h{true, ImVec2(250, 800)};
    GuideEditor e;
    std::vector<PanelOutcome> outcomes;
};

// A frame of a list of 100,000 steps allocates what one of 100 steps does,
// at its top and scrolled to its end: nothing in it is made for every step.
TEST(HundredThousandSteps, AFrameAllocatesTheSameAsOneOfAShortGuide) {
    LongList short_list(100), long_list(kLong);
    struct Case {
        const char* name;
        bool at_end;
    };
    for (const Case c : {Case{"at the top", false}, Case{"scrolled to the end", true}}) {
        SCOPED_TRACE(c.name);
        if (c.at_end) {
            short_list.show(99);
            long_list.show(kLong - 1);
            ASSERT_TRUE(long_list.in_view(kLong - 1));
        }
        const std::size_t short_bytes = short_list.bytes_of_a_frame();
        const std::size_t long_bytes = long_list.bytes_of_a_frame();
        EXPECT_LE(long_bytes, short_bytes + 4096) << "a list 1000 times as long";
    }
}

// Far down a long list, the next step's key, Delete and a click on a row act
// on the steps shown, and the list keeps them in view and its length true.
TEST(HundredThousandSteps, KeysAndClicksFarDownTheList) {
    LongList l(kLong);
    for (std::size_t i = 0; i < kLong; ++i) l.e.doc.steps[i].title = "step " + std::to_string(i);
    constexpr std::size_t kFar = 70'000;
    l.show(kFar);
    ASSERT_TRUE(l.in_view(kFar));

    l.e.scroll_to_selection = false;
    apply_guide_keys(l.e, GuideKeys{.next = true});
    l.frame();
    l.frame();
    EXPECT_EQ(l.e.selection(), kFar + 1);
    EXPECT_TRUE(l.in_view(kFar + 1));

    apply_guide_keys(l.e, GuideKeys{.erase = true});
    l.frame();
    l.frame();
    ASSERT_EQ(l.e.doc.steps.size(), kLong - 1);
    EXPECT_EQ(l.e.doc.steps[kFar + 1].title, "step 70002");
    EXPECT_TRUE(l.in_view(l.e.selection()));
    EXPECT_NEAR(child_window("steps")->ContentSize.y, l.rows_height(), 16.0f) << "the list is a row shorter";

    ASSERT_TRUE(l.in_view(kFar));
    l.click_row(kFar);
    EXPECT_EQ(l.e.selection(), kFar);
    EXPECT_EQ(l.e.doc.steps[l.e.selection()].title, "step 70000");
}

// A picture marked up and kept in another shape gives its row another
// height: the rows after it move, and move back on undo.
TEST(HundredThousandSteps, APictureKeptInAnotherShapeResizesItsRow) {
    LongList l(3);  // 396 x 120 pictures: thumbnail boxes of the least height
    const float before = l.rows_height();
    const RowSpan second = l.row_on_screen(1);
    ASSERT_TRUE(l.e.start_picture_edit(0, std::make_shared<::kivo::editor::testing::FakeClipboard>()));
    ::kivo::editor::Editor& picture = *l.e.picture_edit->editor;
    picture.picture = std::make_shared<const RgbaImage>(RgbaImage::filled(396, 396, 0xff3050a0u));
    picture.dirty = true;
    ASSERT_TRUE(l.e.finish_picture_edit(true));
    l.frame();
    l.frame();
    ASSERT_EQ(l.e.doc.steps[0].shot->height, 396u);
    EXPECT_GT(l.rows_height(), before + 50);
    EXPECT_NEAR(child_window("steps")->ContentSize.y, l.rows_height(), 0.5f);
    EXPECT_GT(l.row_on_screen(1).top, second.top + 50);
    l.click_row(1);
    EXPECT_EQ(l.e.selection(), 1u) << "the second row is where it is drawn";

    l.e.undo();
    l.frame();
    l.frame();
    EXPECT_NEAR(child_window("steps")->ContentSize.y, before, 0.5f);
    l.click_row(2);
    EXPECT_EQ(l.e.selection(), 2u);
}

}  // namespace
}  // namespace kivo::guide::editor
