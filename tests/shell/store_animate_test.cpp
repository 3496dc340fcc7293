/*
 * Checks that a Store holds one value per Id, found only under the type it was put in with, and
 * that animate_bool moves a value from call to call under an id in the store it is given. The
 * animation is driven in two ways: directly with made-up times in seconds, so each value can be
 * worked out, and through HeadlessGui frames, where the count of repaint requests tells when it
 * has arrived.
 */
#include <gtest/gtest.h>

#include <string>

#include "shell/animate.hpp"
#include "shell/headless.hpp"
#include "shell/store.hpp"

namespace kivo::shell {
namespace {

TEST(Store, KeepsValuesByIdAndType) {
    Store store;
    const Id a("a"), b("b");
    EXPECT_EQ(store.get<int>(a), nullptr);
    store.insert(a, 7);
    store.insert(b, std::string("text"));
    ASSERT_NE(store.get<int>(a), nullptr);
    EXPECT_EQ(*store.get<int>(a), 7);
    EXPECT_EQ(store.get<std::string>(a), nullptr) << "another type under the same id is not found";
    EXPECT_EQ(*store.get<std::string>(b), "text");

    // The increment goes through the returned reference into the store, so 7 becomes 8. The second
    // argument counts only for an id without a value, as 3 does for "c" below.
    ++store.get_or_insert(a, 0);
    EXPECT_EQ(*store.get<int>(a), 8) << "get_or_insert keeps an existing value";
    EXPECT_EQ(store.get_or_insert(Id("c"), 3), 3);

    store.insert(a, 1.5);  // replaced by another type
    EXPECT_EQ(store.get<int>(a), nullptr);
    EXPECT_EQ(*store.get<double>(a), 1.5);
    store.remove(a);
    EXPECT_FALSE(store.contains(a));
    EXPECT_TRUE(store.contains(b));
}

TEST(Id, SameNameSameIdAndPartsDiffer) {
    EXPECT_EQ(Id("kivo-logo"), Id("kivo-logo"));
    EXPECT_NE(Id("kivo-logo"), Id("kivo-gradient"));
    EXPECT_NE(Id("row").with(1), Id("row").with(2));
    EXPECT_EQ(Id("row").with(1), Id("row").with(1));
    EXPECT_NE(Id("row").with(1), Id("row"));
}

TEST(AnimateBool, MovesLinearlyOverTheGivenTimeAndStops) {
    Store store;
    const Id id("panel");
    // First sight: at the target at once.
    EXPECT_EQ(animate_bool(store, id, false, 0.5f, 0.0).value, 0.0f);

    struct Step {
        double time;
        bool target;
        float value;
        bool moving;
    };
    // The rows build on each other, so their order matters. A full move takes 0.5 s, so 0.1 s
    // shifts the value by 0.2: from 0.4, 0.1 s back gives 0.2, then 0.05 s forward gives 0.3. The
    // next 0.65 s would add 1.3 and stops at 1.
    const Step steps[] = {
        {0.1, true, 0.2f, true},   // 0.1 s of 0.5 s
        {0.2, true, 0.4f, true},
        {0.3, false, 0.2f, true},  // reversed half-way: goes back from where it is
        {0.35, true, 0.3f, true},
        {1.0, true, 1.0f, false},  // long frame: clamped at the target
        {1.1, true, 1.0f, false},
    };
    for (const auto& s : steps) {
        Animation a = animate_bool(store, id, s.target, 0.5f, s.time);
        EXPECT_NEAR(a.value, s.value, 1e-5) << "at " << s.time;
        EXPECT_EQ(a.moving, s.moving) << "at " << s.time;
    }
}

TEST(AnimateBool, ZeroTimeJumpsAndIdsAreIndependent) {
    Store store;
    animate_bool(store, Id("x"), false, 0.0f, 0.0);
    // Gives y its starting point: an id seen for the first time is at its target at once, so
    // without this call the last check would get 1 instead of 0.25.
    animate_bool(store, Id("y"), false, 1.0f, 0.0);
    EXPECT_EQ(animate_bool(store, Id("x"), true, 0.0f, 0.01).value, 1.0f);
    EXPECT_NEAR(animate_bool(store, Id("y"), true, 1.0f, 0.25).value, 0.25f, 1e-5);
}

TEST(AnimateBool, GuiRepaintsWhileMovingAndNotAfter) {
    HeadlessGui h;
    const Id id("fade");
    std::vector<float> values;
    auto ui = [&](bool target) { return [&, target](Gui& gui) { values.push_back(gui.animate_bool(id, target, 0.1f)); }; };
    h.frame(ui(false));
    // Takes out what the first frame asked for, so the loop counts only requests made while
    // fading.
    h.gui().context().take_repaint_count();
    int frames = 0;
    // The limit of 20 ends the test even if the repaints never stop.
    while (frames < 20) {
        h.frame(ui(true), 1.0 / 60.0);
        ++frames;
        if (h.gui().context().take_repaint_count() == 0) break;
    }
    EXPECT_EQ(values.back(), 1.0f);
    EXPECT_GE(frames, 6) << "0.1 s at 60 frames a second";
    EXPECT_LE(frames, 7) << "no more repaints once it arrived";
    for (std::size_t i = 1; i < values.size(); ++i) EXPECT_GE(values[i], values[i - 1]);
}

}  // namespace
}  // namespace kivo::shell
