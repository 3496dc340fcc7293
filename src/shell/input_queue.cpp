/*
 * Turns queued window events into one FrameInput per call and copies that into ImGui's io. push
 * fills in a wheel event's modifiers; take_frame removes events from the front until Batch finds
 * one that has to wait, so their order is kept. Modifiers, pointer and buttons carry over between
 * calls, and a frame without events still reports them.
 */
#include "shell/input_queue.hpp"

#include <algorithm>

namespace kivo::shell {

void InputQueue::push(InputEvent event) {
    // scroll() leaves mods empty, so the wheel borrows those of the last key or button pushed:
    // Ctrl down, then a notch, gives a Ctrl notch.
    if (event.kind == InputEvent::Kind::Wheel) event.mods = tail_mods_;
    if (event.kind == InputEvent::Kind::Key || event.kind == InputEvent::Kind::Button) tail_mods_ = event.mods;
    events_.push_back(event);
}

namespace {

// What the frame being gathered has taken so far.
struct Batch {
    FrameInput input;
    bool taken = false;
    bool key_pressed = false;  // a key other than a modifier went down
    bool wheeled = false;

    bool key_changed(int key) const {
        return std::ranges::any_of(input.keys, [&](const auto& change) { return change.first == key; });
    }
    // True when `event` would merge with what was taken: it waits for the next frame.
    bool would_merge(const InputEvent& event, bool keyboard_held_back) const {
        using Kind = InputEvent::Kind;
        // The first event is taken whatever it is, except typing just after a button frame, so the
        // queue keeps moving.
        if (!taken) return keyboard_held_back && (event.kind == Kind::Key || event.kind == Kind::Char);
        const bool mods_change = event.kind != Kind::Move && event.kind != Kind::Char && event.mods != input.mods;
        switch (event.kind) {
            case Kind::Move: return false;
            case Kind::Char: return keyboard_held_back;
            case Kind::Button: return true;
            case Kind::Wheel: return key_pressed || (wheeled && mods_change);
            case Kind::Key:
                if (keyboard_held_back || key_changed(event.code)) return true;
                if ((key_pressed || wheeled) && mods_change) return true;
                // Past the tests above, releases and modifier keys may join a press. Ctrl down, Z
                // down, Z up, Ctrl up makes two frames: Z up waits as a second change of Z, then
                // Ctrl up joins it, as nothing was pressed in that frame.
                return !event.modifier && event.down && (key_pressed || wheeled);
        }
        return true;
    }
};

}  // namespace

FrameInput InputQueue::take_frame() {
    using Kind = InputEvent::Kind;
    Batch batch;
    batch.input.mods = mods_;
    const bool keyboard_held_back = after_button_;
    // Cleared here and set again only by a button, so typing at the front waits one frame, even an
    // empty one.
    after_button_ = false;
    while (!events_.empty()) {
        const InputEvent event = events_.front();
        if (batch.would_merge(event, keyboard_held_back)) break;
        events_.pop_front();
        batch.taken = true;
        FrameInput& in = batch.input;
        switch (event.kind) {
            case Kind::Move:
                pointer_ = event.at;
                break;
            case Kind::Button:
                pointer_ = event.at;
                if (event.code >= 0 && event.code < kPointerButtons) buttons_[std::size_t(event.code)] = event.down;
                in.clicked = true;
                in.mods = event.mods;
                after_button_ = true;
                break;
            case Kind::Wheel:
                in.wheel.x += event.wheel.x;
                in.wheel.y += event.wheel.y;
                in.mods = event.mods;
                batch.wheeled = true;
                break;
            case Kind::Key:
                in.keys.emplace_back(event.code, event.down);
                in.mods = event.mods;
                batch.key_pressed |= event.down && !event.modifier;
                break;
            case Kind::Char: in.characters.push_back(unsigned(event.code)); break;
        }
        // The breaks above leave only the switch; this one ends the batch, so nothing joins the
        // button's frame.
        if (event.kind == Kind::Button) break;
    }
    mods_ = batch.input.mods;
    batch.input.pointer = pointer_;
    batch.input.buttons = buttons_;
    return batch.input;
}

void give_keys(const FrameInput& input, ImGuiIO& io) {
    for (const auto& [key, down] : input.keys) io.KeysDown[key] = down;
    io.KeyCtrl = input.mods.ctrl;
    io.KeyShift = input.mods.shift;
    io.KeyAlt = input.mods.alt;
    io.KeySuper = input.mods.super;
    for (unsigned c : input.characters) io.AddInputCharacter(c);
    // Added, not assigned, so notches already in io stay.
    io.MouseWheelH += input.wheel.x;
    io.MouseWheel += input.wheel.y;
}

void give_pointer(const FrameInput& input, ImGuiIO& io) {
    io.MousePos = input.pointer;
    for (std::size_t b = 0; b < input.buttons.size(); ++b) io.MouseDown[b] = input.buttons[b];
}

}  // namespace kivo::shell
