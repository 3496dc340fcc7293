/*
 * Turns a stream of mouse, key and keyboard-grab events into guide steps with pictures of the
 * recorded region. guide_recorder_loop finds the monitor, then feeds events to handle_event and
 * takes overdue typing pictures in between. A step enters the shared, mutex-guarded list without a
 * picture; the picture follows as a job naming the step's id. Two pieces of state link the events:
 * the typing run, which gathers keys into one step until something ends it, and the window last
 * clicked in the region, without which keys are not recorded.
 */
#include "guide/recorder/recorder.hpp"

#include <algorithm>
#include <cmath>
#include <limits>
#include <mutex>
#include <utility>

#include "core/log.hpp"

namespace kivo::guide {

namespace {

auto recorder_log() { return log::target("kivo::guide::recorder"); }

// Half away from zero, saturated, not-a-number as 0.
std::int32_t round_pixel(double value) {
    // Not-a-number compares false with everything, so the range checks below would let it through
    // to a cast with no defined result.
    if (std::isnan(value)) return 0;
    const double r = std::round(value);
    // Clamped before the cast, because converting a double outside the int32 range is undefined.
    // -2.5 becomes -3, and 3e9 becomes 2147483647.
    if (r <= double(std::numeric_limits<std::int32_t>::min())) return std::numeric_limits<std::int32_t>::min();
    if (r >= double(std::numeric_limits<std::int32_t>::max())) return std::numeric_limits<std::int32_t>::max();
    return std::int32_t(r);
}

bool within_unit(double f) { return f >= 0.0 && f <= 1.0; }  // false for not-a-number

char ascii_lower(char c) { return c >= 'A' && c <= 'Z' ? char(c - 'A' + 'a') : c; }

// Folds A to Z alone; other bytes must match exactly, so non-ASCII letters stay case-sensitive.
bool equal_ascii_nocase(std::string_view a, std::string_view b) {
    return a.size() == b.size() && std::ranges::equal(a, b, {}, ascii_lower, ascii_lower);
}

// `key` is a view into the parsed text and must not outlive it. It stays unset when the text holds
// modifiers alone.
struct ShortcutKeys {
    bool ctrl = false, alt = false, shift = false, win = false;
    std::optional<std::string_view> key;
};

// The modifier names a shortcut text may use, and the flag each sets.
struct ModifierName {
    std::string_view name;
    bool ShortcutKeys::*flag;
};
constexpr ModifierName kModifierNames[] = {
    {"ctrl", &ShortcutKeys::ctrl},   {"control", &ShortcutKeys::ctrl}, {"alt", &ShortcutKeys::alt},
    {"option", &ShortcutKeys::alt},  {"shift", &ShortcutKeys::shift},  {"meta", &ShortcutKeys::win},
    {"super", &ShortcutKeys::win},   {"command", &ShortcutKeys::win},  {"cmd", &ShortcutKeys::win},
};

// Splits at '+' and takes the parts in any order: "Ctrl+Shift+KeyG" sets ctrl and shift and leaves
// "KeyG" as the key. A second part that is no modifier replaces the first.
ShortcutKeys parse_shortcut(std::string_view text) {
    ShortcutKeys keys;
    while (true) {
        const std::size_t plus = text.find('+');
        // With no '+' left, npos makes this the whole rest, which is the last part.
        const std::string_view token = text.substr(0, plus);
        const auto modifier = std::ranges::find_if(
            kModifierNames, [&](const ModifierName& m) { return equal_ascii_nocase(token, m.name); });
        if (modifier != std::end(kModifierNames))
            keys.*(modifier->flag) = true;
        else
            keys.key = token;
        if (plus == std::string_view::npos) break;
        text.remove_prefix(plus + 1);
    }
    return keys;
}

// "KeyG" names the key G and "Digit1" the key 1.
std::string_view key_name(std::string_view token) {
    if (token.size() >= 3 && token.starts_with("Key")) return token.substr(3);
    if (token.size() >= 5 && token.starts_with("Digit")) return token.substr(5);
    return token;
}

}  // namespace

// The modifier order is fixed here, whatever order they were pressed in: Shift and Ctrl with C
// give "Ctrl+Shift+C".
std::string key_combo_text(const KeyInput& key) {
    std::string text;
    if (key.ctrl) text += "Ctrl+";
    if (key.win) text += "Super+";
    if (key.alt) text += "Alt+";
    if (key.shift) text += "Shift+";
    return text + key.label;
}

// The four modifiers must agree exactly, so Ctrl+Shift+G doesn't match "Ctrl+G". A shortcut
// without a key matches nothing.
bool matches_shortcut(std::string_view shortcut, const KeyInput& key) {
    const ShortcutKeys keys = parse_shortcut(shortcut);
    if (!keys.key) return false;
    return keys.win == key.win && keys.ctrl == key.ctrl && keys.alt == key.alt && keys.shift == key.shift &&
           equal_ascii_nocase(key_name(*keys.key), key.label);
}

// Must succeed before events are handled: without a monitor grab() gives nothing, and no step is
// made without a picture in hand. A monitor with no scale counts as 1.
bool GuideRecorder::find_monitor() {
    monitor_ = s_.screen->monitor_at_origin(s_.origin);
    if (!monitor_) return false;
    target_ = grab_target(s_.region, monitor_->scale.value_or(1.0f), monitor_->width, monitor_->height);
    return true;
}

void GuideRecorder::handle_event(const InputEvent& event) {
    if (const auto* mouse = std::get_if<MouseInput>(&event))
        handle_mouse(*mouse);
    else if (const auto* grab = std::get_if<KeyboardGrab>(&event))
        handle_grab(*grab);
    else
        handle_key(std::get<KeyInput>(event));
}

// Makes no step itself; while the flag is set, handle_key treats presses as going elsewhere.
void GuideRecorder::handle_grab(const KeyboardGrab& grab) { keys_grabbed_ = grab.grabbed; }

// Takes logical coordinates, edges included. The lock covers visibility and sides together, so a
// bar being moved is not seen half changed.
bool GuideRecorder::on_bar(double x, double y) {
    std::lock_guard lock(s_.bar->mutex);
    const BarRect& bar = s_.bar->rect;
    return bar.visible && x >= bar.x && x <= double(bar.x) + bar.w && y >= bar.y && y <= double(bar.y) + bar.h;
}

// A press inside the region becomes a click step or raises the count of the last one. A press
// outside it or on the bar ends the typing run and stops key recording until the next press in the
// region.
void GuideRecorder::handle_mouse(const MouseInput& mouse) {
    const capture::Point pressed{round_pixel(mouse.x), round_pixel(mouse.y)};
    const capture::Point logical = s_.screen->to_logical_point(pressed);
    const double lx = logical.x, ly = logical.y;
    // An empty side divides by 1 instead of 0. With the origin at 0, region x 100 and width 400, a
    // press at 300 gives 0.5.
    const auto fraction = [](double offset, std::uint32_t side) { return offset / (side == 0 ? 1.0 : double(side)); };
    const double fx = fraction(lx - s_.origin.x - s_.region.x, s_.region.w);
    const double fy = fraction(ly - s_.origin.y - s_.region.y, s_.region.h);
    if (!within_unit(fx) || !within_unit(fy) || on_bar(lx, ly)) {
        keys_window_.reset();
        finish_typing(std::nullopt);
        return;
    }
    // Set before the double-click test and the grab, so keys are followed even when this press
    // adds no step. window_at is given the physical point, unlike the region arithmetic above.
    keys_window_ = s_.screen->window_at(pressed);
    const Clock::Instant now = s_.clock->now();
    // A press of the same button, close in time and place and with no typing run open, belongs to
    // the last click step. Time and place then move to this press, so a third one is measured from
    // the second.
    if (last_click_ && last_click_->button == mouse.button && !typing_ && now - last_click_->at < kDoubleClickTime &&
        std::hypot(last_click_->x - lx, last_click_->y - ly) < kDoubleClickDistance) {
        bump_click_count(*s_.steps, last_click_->id);
        last_click_->at = now;
        last_click_->x = lx;
        last_click_->y = ly;
        return;
    }
    // Grabbed before the step is added, so a failed grab leaves neither a step nor a new last
    // click.
    std::optional<RgbaImage> picture = grab();
    if (!picture) return;
    const Marker marker{float(fx), float(fy)};
    const std::uint64_t id =
        push_step(Action{Action::Click{static_cast<MouseButton>(mouse.button), 1}}, marker);
    // A typing run not shot since its last key shows the screen as this click found it.
    std::vector<std::uint64_t> ids{id};
    if (typing_ && !typing_->shot) ids.push_back(typing_->id);
    typing_.reset();
    send(std::move(ids), std::move(*picture));
    last_click_ = LastClick{now, lx, ly, mouse.button, id};
    // A typing run that starts next takes this marker, so its step points at the place clicked.
    last_marker_ = marker;
}

// Forgets the clicked window at the first key that finds the keyboard elsewhere. Focus coming back
// is not enough; it takes a new press in the region.
bool GuideRecorder::keys_reach_clicked_window() {
    if (keys_window_ && s_.screen->keyboard_window() != keys_window_) keys_window_.reset();
    return keys_window_.has_value();
}

void GuideRecorder::handle_key(const KeyInput& key) {
    // The window test stands first so that it runs, and forgets a lost window, during a grab too.
    if (!keys_reach_clicked_window() || keys_grabbed_) {
        // The keys go elsewhere: what is typed there is no step, and a run
        // typed in the region has ended.
        finish_typing(std::nullopt);
        return;
    }
    // Shift alone makes no combination, and Alt with a key that types counts as typing: Alt+F4 is
    // a combination, Shift+A is text.
    const bool combination = key.win || key.ctrl || (key.alt && key.kind.tag != KeyKindTag::Text);
    if (combination) {
        // A held combination, or one of the program's own shortcuts, is no step;
        // the typing run goes on.
        if (key.repeat || !s_.record_keys) return;
        if (std::ranges::any_of(s_.own_shortcuts, [&](const std::string& s) { return matches_shortcut(s, key); }))
            return;
        // The run is closed first, so its picture is requested ahead of the key step's. Clearing
        // the marker keeps later typing from pointing at the old click.
        finish_typing(std::nullopt);
        last_marker_.reset();
        add_key_step(key_combo_text(key));
        return;
    }
    switch (key.kind.tag) {
        // Auto-repeat is not filtered for text or Backspace, since a held key goes on typing or
        // erasing.
        case KeyKindTag::Text:
            handle_typing(key);
            return;
        case KeyKindTag::Backspace:
            if (!s_.record_typing || !typing_) return;
            // The text is about to change, so the pause starts anew and an earlier picture no
            // longer counts. The run stays open even when emptied; finish_typing drops a step left
            // without text.
            typing_->last_key = s_.clock->now();
            typing_->shot = false;
            pop_typed_char(*s_.steps, typing_->id);
            return;
        case KeyKindTag::Enter:
        case KeyKindTag::Tab: {
            if (key.repeat) return;
            const bool enter = key.kind.tag == KeyKindTag::Enter;
            // With a run open, the key is noted on the typing step as what followed the text.
            // Without one, Enter is a step of its own if keys are recorded, and Tab is none.
            if (typing_)
                finish_typing(enter ? "Enter" : "Tab");
            else if (enter && s_.record_keys)
                add_key_step(key_combo_text(key));
            last_marker_.reset();
            return;
        }
        case KeyKindTag::Esc:
            if (key.repeat) return;
            finish_typing(std::nullopt);
            last_marker_.reset();
            if (s_.record_keys) add_key_step(key_combo_text(key));
            return;
        // No step unless a modifier made a combination above; an open typing run goes on.
        case KeyKindTag::Delete:
        case KeyKindTag::Navigation:
        case KeyKindTag::Function:
        case KeyKindTag::Other:
            return;
    }
}

void GuideRecorder::handle_typing(const KeyInput& key) {
    if (!s_.record_typing) return;
    const Clock::Instant now = s_.clock->now();
    if (typing_) {
        typing_->last_key = now;
        typing_->shot = false;
        append_typed_text(*s_.steps, typing_->id, key.kind.text);
        return;
    }
    // The run's first key is shot at once, so that the step has a picture
    // whatever follows.
    std::optional<RgbaImage> picture = grab();
    if (!picture) return;
    const std::uint64_t id = push_step(Action{Action::Type{key.kind.text, std::nullopt}}, last_marker_);
    send({id}, std::move(*picture));
    // Not marked as shot although a picture went out: that one shows the first key, and a pause or
    // the run's end should bring another.
    typing_ = TypingRun{now, id, false};
}

// A failure is logged and returned as nothing. Callers about to add a step then leave it out; a
// typing step already in the list stays.
std::optional<RgbaImage> GuideRecorder::grab() {
    if (!monitor_) return std::nullopt;
    Result<RgbaImage> picture = monitor_->grab(target_);
    if (!picture) {
        recorder_log()->warn("guide capture: {}", picture.error().full());
        return std::nullopt;
    }
    return std::move(*picture);
}

std::uint64_t GuideRecorder::push_step(Action action, std::optional<Marker> marker) {
    // Ids are not reused, so a step can still be found after others were erased and positions have
    // shifted.
    const std::uint64_t id = ++next_id_;
    std::lock_guard lock(s_.steps->mutex);
    s_.steps->steps.push_back(RecordedStep{std::move(action), id, nullptr, marker});
    return id;
}

void GuideRecorder::send(std::vector<std::uint64_t> ids, RgbaImage picture) {
    // A gone encoder drops the job; its steps stay without a picture and are left out.
    (void)s_.shots.send(ShotJob{std::move(ids), std::move(picture)});
}

void GuideRecorder::finish_typing(std::optional<std::string> then) {
    if (!typing_) return;
    // Taken out of typing_ at once, so the run is over on whichever path returns below.
    const TypingRun run = *std::exchange(typing_, std::nullopt);
    {
        // The block ends before the grab, so the list is not locked during a screen capture.
        std::lock_guard lock(s_.steps->mutex);
        std::vector<RecordedStep>& steps = s_.steps->steps;
        const auto step = std::ranges::find(steps, run.id, &RecordedStep::id);
        auto* type = step == steps.end() ? nullptr : std::get_if<Action::Type>(&step->action.v);
        if (type && then) type->then = std::move(then);
        // Typing erased to nothing is no step.
        if (type && type->text.empty()) {
            std::erase_if(steps, [&](const RecordedStep& s) { return s.id == run.id; });
            return;
        }
    }
    // No key came since that picture, so it still shows the run's text.
    if (run.shot) return;
    if (std::optional<RgbaImage> picture = grab()) send({run.id}, std::move(*picture));
}

void GuideRecorder::shoot_typing() {
    if (!typing_) return;
    // Set first: a failed grab is not tried again before the next key.
    typing_->shot = true;
    if (std::optional<RgbaImage> picture = grab()) send({typing_->id}, std::move(*picture));
}

void GuideRecorder::shoot_if_paused() {
    // One picture a pause: the shot flag holds further ones back until another key clears it.
    if (typing_ && !typing_->shot && s_.clock->now() - typing_->last_key >= kTypingPause) shoot_typing();
}

// For the end of the recording: requests a picture still owed without waiting for the pause.
void GuideRecorder::shoot_pending() {
    if (typing_ && !typing_->shot) shoot_typing();
}

// The grab comes first, so a key whose picture fails makes no step.
void GuideRecorder::add_key_step(std::string combo) {
    std::optional<RgbaImage> picture = grab();
    if (!picture) return;
    const std::uint64_t id = push_step(Action{Action::Key{std::move(combo)}}, std::nullopt);
    send({id}, std::move(*picture));
}

void guide_recorder_loop(GuideRecorder recorder, Receiver<InputEvent> events,
                         std::shared_ptr<const std::atomic<bool>> stop) {
    if (!recorder.find_monitor()) {
        recorder_log()->warn("the screen to record wasn't found; nothing is recorded");
        return;
    }
    while (!stop->load()) {
        // The wait is bounded so that, with no input, the loop still notices `stop` and a typing
        // pause that has run out.
        auto event = events.recv_timeout(kEventWait);
        if (event)
            recorder.handle_event(*event);
        else if (event.error() == RecvTimeoutError::Disconnected)
            break;
        recorder.shoot_if_paused();
    }
    while (auto event = events.try_recv()) recorder.handle_event(*event);
    // Comes after the queued events, as they may extend the typing run or open a new one.
    recorder.shoot_pending();
}

}  // namespace kivo::guide
