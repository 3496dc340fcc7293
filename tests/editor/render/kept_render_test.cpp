#include "editor/render/kept_render.hpp"

#include <gtest/gtest.h>
#include <thread>
#include <vector>

#include "editor/render/fixtures.hpp"
#include "editor/render/render_picture.hpp"

namespace kivo::editor::render {
namespace {

using model::Kind;

// Renders on a new thread each time, as a save does, and reports the
// storage the render went into and whether it equals a fresh render.
struct Seen {
    const std::uint8_t* storage = nullptr;
    bool equals_fresh = false;
};

Seen render_aside(const RgbaImage& picture, const std::vector<model::Annotation>& marks,
                  const model::Effects& effects) {
    Seen seen;
    std::thread([&] {
        const KeptRender kept(picture, marks, effects);
        seen.storage = kept.image().pixels.data();
        seen.equals_fresh = kept.image() == render_picture(picture, marks, effects);
    }).join();
    return seen;
}

TEST(KeptRender, TheNextRenderGetsTheSameStorageAndShowsNothingOfTheLast) {
    model::Effects shadowed;
    shadowed.shadow = true;
    shadowed.border_width = 6;
    const std::vector big_marks{testing::mark(Kind::Rect{{5, 5}, {180, 100}}, {255, 0, 0, 255}, 8, true)};
    const std::vector small_marks{testing::mark(Kind::Arrow{{2, 30}, {60, 4}}, {0, 0, 255, 255}, 3)};

    const Seen first = render_aside(testing::gradient(200, 120), big_marks, shadowed);
    ASSERT_TRUE(first.equals_fresh);
    // Smaller, with no shadow or border: the kept storage is larger than the
    // result, and what the first render left in it must not show.
    const Seen second = render_aside(testing::solid(64, 40, {10, 200, 30, 128}), small_marks, {});
    EXPECT_TRUE(second.equals_fresh);
    EXPECT_EQ(second.storage, first.storage);
    const Seen third = render_aside(testing::gradient(90, 70), {}, {});
    EXPECT_TRUE(third.equals_fresh);
    EXPECT_EQ(third.storage, first.storage);
}

TEST(KeptRender, TwoRendersAtOnceEachGetTheirOwnStorage) {
    const RgbaImage picture = testing::gradient(50, 40);
    const std::vector marks{testing::mark(Kind::Rect{{3, 3}, {40, 30}})};
    const KeptRender outer(picture, marks, {});
    const KeptRender inner(testing::solid(30, 20, {1, 2, 3, 255}), marks, {});
    EXPECT_NE(outer.image().pixels.data(), inner.image().pixels.data());
    EXPECT_EQ(outer.image(), render_picture(picture, marks, {}));
    EXPECT_EQ(inner.image(), render_picture(testing::solid(30, 20, {1, 2, 3, 255}), marks, {}));
}

}  // namespace
}  // namespace kivo::editor::render
