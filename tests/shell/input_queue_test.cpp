// The input queue cuts a burst of events into frames that ImGui, which keeps
// key state and not events, sees one by one: every chord once, in order,
// with its modifiers, however many events came between two frames.

#include <gtest/gtest.h>

#include <cctype>
#include <initializer_list>
#include <string_view>

#include <GLFW/glfw3.h>

#include "chord_probe.hpp"
#include "shell/headless.hpp"
#include "shell/input_queue.hpp"

namespace kivo::shell {
namespace {

using testing::Burst;
using testing::ChordProbe;
using testing::Mod;
using testing::Stroke;

Modifiers mods_of(const std::vector<Mod>& held) {
    Modifiers m;
    for (Mod mod : held) (mod == Mod::Ctrl ? m.ctrl : m.shift) = true;
    return m;
}

int modifier_key(Mod mod) { return mod == Mod::Ctrl ? GLFW_KEY_LEFT_CONTROL : GLFW_KEY_LEFT_SHIFT; }

// The events the window system gives for `stroke`, as a tool like xdotool
// sends it: modifiers down, the key down and up, modifiers up.
void push_stroke(InputQueue& queue, const Stroke& stroke) {
    const auto key_with = [&](int key, const std::vector<Mod>& mods, char typed) {
        std::vector<Mod> held;
        for (Mod m : mods) {
            held.push_back(m);
            queue.push(InputEvent::key(modifier_key(m), true, mods_of(held), true));
        }
        queue.push(InputEvent::key(key, true, mods_of(held)));
        if (typed) queue.push(InputEvent::character(unsigned(typed)));
        queue.push(InputEvent::key(key, false, mods_of(held)));
        while (!held.empty()) {
            const Mod m = held.back();
            held.pop_back();
            queue.push(InputEvent::key(modifier_key(m), false, mods_of(held), true));
        }
    };
    switch (stroke.kind) {
        case Stroke::Kind::Key: {
            const bool letter = stroke.key <= Key::Z;
            const char typed = letter && stroke.mods.empty() ? char('a' + int(stroke.key)) : 0;
            key_with(toolkit_key_index(stroke.key), stroke.mods, typed);
            break;
        }
        case Stroke::Kind::Click:
            queue.push(InputEvent::move({300, 200}));
            queue.push(InputEvent::button(0, true, {300, 200}, {}));
            queue.push(InputEvent::button(0, false, {300, 200}, {}));
            break;
        case Stroke::Kind::Type:
            for (char c : stroke.text) {
                const int key = toolkit_key_index(Key(int(Key::A) + (std::toupper(c) - 'A')));
                key_with(key, std::isupper(c) ? std::vector{Mod::Shift} : std::vector<Mod>{}, c);
            }
            break;
    }
}

// Frames as the frame loop runs them: one while events wait, and one more.
int run_frames(InputQueue& queue, HeadlessGui& gui, ChordProbe& probe, double frame_seconds) {
    int frames = 0;
    for (bool extra = true; !queue.empty() || extra; ++frames) {
        extra = !queue.empty();
        const FrameInput input = queue.take_frame();
        give_keys(input, gui.io());
        give_pointer(input, gui.io());
        gui.frame([&](Gui&) { probe.ui(); }, frame_seconds);
    }
    return frames;
}

// Every chord of the table, sent as one burst while a slow frame runs, acts
// exactly once, in order, with its modifiers; the typed text reaches the field
// that the click before it made.
TEST(InputQueue, EachChordOfABurstActsOnceInOrderWithItsModifiers) {
    const Burst burst = testing::chord_burst();
    InputQueue queue;
    for (const Stroke& stroke : burst.strokes) push_stroke(queue, stroke);
    HeadlessGui gui(ImVec2(640, 480));
    ChordProbe probe;
    run_frames(queue, gui, probe, 0.3);
    EXPECT_EQ(probe.acts(), burst.acts);
    EXPECT_EQ(probe.text(), burst.text);
}

// Each chord alone too, each in a burst of its own after the one before.
TEST(InputQueue, EachChordAloneActsOnce) {
    const Burst burst = testing::chord_burst();
    HeadlessGui gui(ImVec2(640, 480));
    ChordProbe probe;
    InputQueue queue;
    for (const Stroke& stroke : burst.strokes) {
        push_stroke(queue, stroke);
        run_frames(queue, gui, probe, 0.3);
    }
    EXPECT_EQ(probe.acts(), burst.acts);
    EXPECT_EQ(probe.text(), burst.text);
}

// Ctrl+Z in two frames: Ctrl and Z down together, with Ctrl held; then both up.
TEST(InputQueue, AChordTakesAFrameToGoDownAndOneToComeUp) {
    InputQueue queue;
    push_stroke(queue, {Stroke::Kind::Key, Key::Z, {Mod::Ctrl}, {}});
    const int z = toolkit_key_index(Key::Z);
    const FrameInput down = queue.take_frame();
    EXPECT_EQ(down.keys, (std::vector<std::pair<int, bool>>{{GLFW_KEY_LEFT_CONTROL, true}, {z, true}}));
    EXPECT_TRUE(down.mods.ctrl);
    const FrameInput up = queue.take_frame();
    EXPECT_EQ(up.keys, (std::vector<std::pair<int, bool>>{{z, false}, {GLFW_KEY_LEFT_CONTROL, false}}));
    EXPECT_FALSE(up.mods.ctrl);
    EXPECT_TRUE(queue.empty());
}

// A frame's share in short: "ctrl: Ctrl+ A+ 'a' wheel1 click@9,9".
std::string describe(const FrameInput& in) {
    const auto name = [](int key) -> std::string {
        if (key == GLFW_KEY_LEFT_CONTROL) return "Ctrl";
        if (key == GLFW_KEY_LEFT_SHIFT) return "Shift";
        if (key == toolkit_key_index(Key::Delete)) return "Del";
        return std::string(1, char('A' + key - GLFW_KEY_A));
    };
    std::string out = in.mods.ctrl ? "ctrl:" : in.mods.shift ? "shift:" : "-:";
    // Appended piece by piece: joined with `+` first, GCC 12 reports a false
    // overlap (-Wrestrict) in the inlined copies.
    const auto add = [&out](std::initializer_list<std::string_view> pieces) {
        for (std::string_view piece : pieces) out.append(piece);
    };
    for (const auto& [key, down] : in.keys) add({" ", name(key), down ? "+" : "-"});
    for (unsigned c : in.characters) add({" '", std::string(1, char(c)), "'"});
    if (in.wheel.y != 0) add({" wheel", std::to_string(int(in.wheel.y))});
    if (in.clicked) out += " click";
    add({" @", std::to_string(int(in.pointer.x)), ",", std::to_string(int(in.pointer.y))});
    return out;
}

struct CutCase {
    const char* what;
    std::vector<InputEvent> events;
    std::vector<std::string> frames;
};

// Where a burst is cut into frames.
TEST(InputQueue, CutsABurstWhereEventsWouldMerge) {
    const Modifiers none, ctrl{true, false, false, false}, shift{false, true, false, false};
    const int a = toolkit_key_index(Key::A), b = toolkit_key_index(Key::B), del = toolkit_key_index(Key::Delete);
    const int ctrl_key = GLFW_KEY_LEFT_CONTROL, shift_key = GLFW_KEY_LEFT_SHIFT;
    using E = InputEvent;
    const std::vector<CutCase> cases = {
        {"two keys down go to two frames, in order",
         {E::key(del, true, none), E::key(a, true, none), E::key(a, false, none), E::key(del, false, none)},
         {"-: Del+ @0,0", "-: A+ @0,0", "-: A- Del- @0,0"}},
        {"a key's release after its press waits; the next key goes with it",
         {E::key(a, true, none), E::character('a'), E::key(a, false, none), E::key(b, true, none)},
         {"-: A+ 'a' @0,0", "-: A- B+ @0,0"}},
        {"Ctrl let go while A is held waits for a frame of its own",
         {E::key(ctrl_key, true, ctrl, true), E::key(a, true, ctrl), E::key(ctrl_key, false, none, true),
          E::key(a, false, none)},
         {"ctrl: Ctrl+ A+ @0,0", "-: Ctrl- A- @0,0"}},
        {"the wheel keeps the modifiers held at it",
         {E::scroll({0, 1}), E::scroll({0, 1}), E::key(ctrl_key, true, ctrl, true), E::scroll({0, 2})},
         {"-: wheel2 @0,0", "ctrl: Ctrl+ wheel2 @0,0"}},
        {"a drag's last moves come with the button down, its release alone",
         {E::button(0, true, {1, 1}, none), E::move({5, 5}), E::move({9, 9}), E::button(0, false, {9, 9}, none)},
         {"-: click @1,1", "-: @9,9", "-: click @9,9"}},
        {"keys after a click wait a frame",
         {E::button(0, true, {1, 1}, none), E::button(0, false, {1, 1}, none), E::move({4, 4}),
          E::key(shift_key, true, shift, true), E::key(a, true, shift), E::character('A')},
         {"-: click @1,1", "-: click @1,1", "-: @4,4", "shift: Shift+ A+ 'A' @4,4"}},
    };
    for (const CutCase& c : cases) {
        InputQueue queue;
        for (const InputEvent& e : c.events) queue.push(e);
        std::vector<std::string> frames;
        for (int guard = 0; !queue.empty() && guard < 20; ++guard) frames.push_back(describe(queue.take_frame()));
        EXPECT_EQ(frames, c.frames) << c.what;
    }
}

// Ctrl+wheel zooms: the frame's notches come with the Ctrl held at them.
TEST(InputQueue, TheWheelComesWithItsModifiers) {
    InputQueue queue;
    queue.push(InputEvent::scroll({0, 1}));
    queue.push(InputEvent::key(GLFW_KEY_LEFT_CONTROL, true, {true, false, false, false}, true));
    queue.push(InputEvent::scroll({0, 2}));
    queue.push(InputEvent::scroll({0, 1}));
    const FrameInput plain = queue.take_frame();
    EXPECT_EQ(plain.wheel.y, 1);
    EXPECT_FALSE(plain.mods.ctrl);
    const FrameInput zoom = queue.take_frame();
    EXPECT_EQ(zoom.wheel.y, 3);
    EXPECT_TRUE(zoom.mods.ctrl);
}

// A held key repeats as ImGui repeats it, from how long it has been down,
// while frames come (a held key's repeats bring them); its release ends it.
TEST(InputQueue, AHeldKeyRepeatsUntilItsRelease) {
    InputQueue queue;
    HeadlessGui gui(ImVec2(640, 480));
    ChordProbe probe;
    queue.push(InputEvent::key(toolkit_key_index(Key::Delete), true, {}));
    for (int frame = 0; frame < 20; ++frame) {  // a second of frames
        give_keys(queue.take_frame(), gui.io());
        gui.frame([&](Gui&) { probe.ui(); }, 0.05);
    }
    queue.push(InputEvent::key(toolkit_key_index(Key::Delete), false, {}));
    run_frames(queue, gui, probe, 0.05);
    const int repeats = probe.repeats(Key::Delete);
    for (int frame = 0; frame < 10; ++frame) gui.frame([&](Gui&) { probe.ui(); }, 0.05);
    EXPECT_EQ(probe.acts(), std::vector<std::string>{"Delete"});
    EXPECT_GE(repeats, 10);  // after the repeat delay, one every 50 ms
    EXPECT_EQ(probe.repeats(Key::Delete), repeats) << "no repeat after the release";
}

}  // namespace
}  // namespace kivo::shell
