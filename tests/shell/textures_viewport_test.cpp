/*
 * Runs texture handles, window options and input helpers without a real window. HeadlessGui stands
 * in for the backend: its texture record shows which textures are live and how many were updated,
 * and input set on its io before a frame is what the helpers read inside that frame's callback.
 * Presses and releases come from the change between two frames, so the order of frames in the
 * input tests matters. Window options are compared as plain values, with no frame involved.
 */
#include <gtest/gtest.h>

#include "shell/headless.hpp"
#include "shell/viewport.hpp"

namespace kivo::shell {
namespace {

TEST(Textures, LoadedByNameUpdatedInPlaceAndFreedWithTheLastHandle) {
    HeadlessGui h;
    auto& gui = h.gui();
    const RgbaImage picture = RgbaImage::filled(4, 2, 0xff0000ff);
    TextureHandle handle = gui.textures().load("kivo-logo", picture);
    // The store gets its own copy of the handle, so from here two owners share the texture and it
    // lives until both have let go.
    gui.store().insert(Id("kivo-logo"), handle);
    EXPECT_EQ(handle.name(), "kivo-logo");
    EXPECT_EQ(handle.size().x, 4);
    EXPECT_EQ(handle.size().y, 2);
    ASSERT_EQ(h.textures().live().size(), 1u);

    // Noted before the update, so that a texture made anew for the 8 by 8 picture would show up as
    // a different id.
    const auto id = handle.id();
    handle.set(RgbaImage::filled(8, 8));
    EXPECT_EQ(handle.id(), id) << "an update keeps the texture";
    EXPECT_EQ(handle.size().x, 8);
    EXPECT_EQ(h.textures().updated(), 1);

    handle = {};
    EXPECT_EQ(h.textures().live().size(), 1u) << "the store still holds a copy";
    // This points at the store's own copy, so it must not be read after the remove below, which
    // drops the last handle and with it the texture.
    auto* kept = gui.store().get<TextureHandle>(Id("kivo-logo"));
    ASSERT_NE(kept, nullptr);
    EXPECT_EQ(kept->id(), id);
    EXPECT_EQ(kept->size().x, 8) << "copies share the texture";
    gui.store().remove(Id("kivo-logo"));
    EXPECT_TRUE(h.textures().live().empty());
}

// A new title, one letter put in place rather than copied from a literal:
// that copy, inlined into the table's lambdas, draws GCC 12's false -Wrestrict.
void retitle(ViewportOptions& o) { o.title.assign(1, 'b'); }

TEST(ViewportOptions, ChangesBecomeCommands) {
    ViewportOptions before;
    before.title = "a";
    before.inner_size = ImVec2(100, 100);
    struct Case {
        const char* what;
        // A plain function pointer, so the lambdas in the table can't capture anything.
        void (*change)(ViewportOptions&);
        std::size_t command_index;  // the variant alternative expected
    };
    // The numbers are positions in the command variant, so reordering its alternatives means
    // changing this table too. The last row also changes the title: the one command expected is
    // the title's 10, and a command for override_redirect would make it two.
    const Case cases[] = {
        {"title", [](ViewportOptions& o) { retitle(o); }, 10},
        {"size", [](ViewportOptions& o) { o.inner_size = ImVec2(200, 100); }, 0},
        {"min size", [](ViewportOptions& o) { o.min_inner_size = ImVec2(50, 50); }, 1},
        {"position", [](ViewportOptions& o) { o.position = ImVec2(10, 20); }, 2},
        {"decorations", [](ViewportOptions& o) { o.decorations = false; }, 3},
        {"resizable", [](ViewportOptions& o) { o.resizable = false; }, 4},
        {"on top", [](ViewportOptions& o) { o.always_on_top = true; }, 5},
        {"visible", [](ViewportOptions& o) { o.visible = false; }, 6},
        {"click-through", [](ViewportOptions& o) { o.click_through = true; }, 8},
        {"taskbar", [](ViewportOptions& o) { o.taskbar = false; }, 9},
        {"input grab", [](ViewportOptions& o) { o.grab_input = true; }, 11},
        {"keyboard grab", [](ViewportOptions& o) { o.grab_keyboard = true; }, 14},
        {"redraw interval", [](ViewportOptions& o) { o.redraw_interval = std::chrono::milliseconds(200); }, 12},
        // Only a window not yet shown can take it: no command.
        {"override-redirect", [](ViewportOptions& o) { o.override_redirect = true; retitle(o); }, 10},
    };
    EXPECT_TRUE(option_changes(before, before).empty());
    for (const auto& c : cases) {
        // Each case starts from a fresh copy, so changes don't add up and one command per row is
        // the right count.
        ViewportOptions after = before;
        c.change(after);
        auto commands = option_changes(before, after);
        ASSERT_EQ(commands.size(), 1u) << c.what;
        EXPECT_EQ(commands[0].index(), c.command_index) << c.what;
    }
    ViewportOptions unsized = before;
    unsized.inner_size.reset();
    EXPECT_TRUE(option_changes(before, unsized).empty()) << "leaving the size out keeps the window's size";
}

TEST(HeadlessGui, ViewportCallsWithoutAWindowDoNothing) {
    HeadlessGui h;
    bool ran = false;
    h.frame([&](Gui& gui) {
        gui.show_viewport(Id("overlay"), {}, [&](Gui&) { ran = true; });
        EXPECT_FALSE(gui.viewport_info().has_value());
        EXPECT_FALSE(gui.close_requested());
        EXPECT_TRUE(gui.dropped_files().empty());
    });
    EXPECT_FALSE(ran);
}

TEST(HeadlessGui, KeysAndPointerReachTheInputHelpers) {
    HeadlessGui h;
    // Input is set before the frame because ImGui works out presses and the pointer position when
    // a frame begins.
    h.io().MousePos = ImVec2(12, 34);
    h.set_key(Key::Escape, true);
    h.frame([](Gui&) {
        EXPECT_TRUE(key_pressed(Key::Escape));
        EXPECT_TRUE(key_down(Key::Escape));
        EXPECT_FALSE(key_down(Key::Enter));
        auto p = pointer_position();
        // A failed ASSERT returns from this lambda only, which must therefore return void. It
        // keeps the two reads below from reaching into an empty optional.
        ASSERT_TRUE(p.has_value());
        EXPECT_EQ(p->x, 12);
        EXPECT_EQ(p->y, 34);
    });
    h.frame([](Gui&) { EXPECT_FALSE(key_pressed(Key::Escape)) << "held, not pressed again"; });
    h.set_key(Key::Escape, false);
    // ImGui marks a missing mouse position with -FLT_MAX in both coordinates; pointer_position
    // turns that into an empty optional.
    h.io().MousePos = ImVec2(-FLT_MAX, -FLT_MAX);
    h.frame([](Gui&) {
        EXPECT_TRUE(key_released(Key::Escape));
        EXPECT_FALSE(pointer_position().has_value());
    });
}

TEST(HeadlessGui, ButtonsWheelAndModifiersReachTheInputHelpers) {
    HeadlessGui h;
    h.io().MousePos = ImVec2(5, 5);
    // The enum value is used as ImGui's button index, so PointerButton has to keep ImGui's
    // numbering.
    h.io().MouseDown[int(PointerButton::Secondary)] = true;
    // ImGui clears the wheel at the end of a frame but leaves MouseDown as it was set. The second
    // frame therefore sees the button held and the wheel at 0, though the test touches neither in
    // between.
    h.io().MouseWheel = -2;
    h.io().MouseWheelH = 1;
    h.io().KeyCtrl = true;
    h.io().KeySuper = true;
    h.frame([](Gui&) {
        EXPECT_TRUE(pointer_pressed(PointerButton::Secondary));
        EXPECT_TRUE(pointer_down(PointerButton::Secondary));
        EXPECT_FALSE(pointer_down(PointerButton::Primary));
        EXPECT_FALSE(pointer_pressed(PointerButton::Middle));
        EXPECT_EQ(scroll_delta().x, 1);
        EXPECT_EQ(scroll_delta().y, -2);
        const Modifiers m = modifiers();
        EXPECT_TRUE(m.ctrl && m.super);
        EXPECT_FALSE(m.shift || m.alt);
    });
    h.frame([](Gui&) {
        EXPECT_FALSE(pointer_pressed(PointerButton::Secondary)) << "held, not pressed again";
        EXPECT_EQ(scroll_delta().y, 0) << "the wheel counts one frame only";
    });
    h.io().MouseDown[int(PointerButton::Secondary)] = false;
    h.frame([](Gui&) {
        EXPECT_TRUE(pointer_released(PointerButton::Secondary));
        EXPECT_FALSE(pointer_down(PointerButton::Secondary));
    });
}

}  // namespace
}  // namespace kivo::shell
