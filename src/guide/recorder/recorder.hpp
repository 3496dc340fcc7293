#pragma once
// The guide recorder: turns the clicks and key presses of a recording into
// steps. A click inside the region becomes a click step marked where it fell,
// a run of typing one typing step, a key combination a key step; each gets a
// picture of the region, grabbed here and encoded on the encoder thread.
// Keys count only while they go to the window last clicked inside the region,
// so typing elsewhere (a password in another window, or in a prompt or screen
// locker that grabbed the keyboard) never becomes a step.
// Typed text goes into the steps only, never into a log line.

#include <atomic>
#include <chrono>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "capture/points.hpp"
#include "core/channel.hpp"
#include "core/clock.hpp"
#include "guide/input/input_event.hpp"
#include "guide/recorder/recorder_screen.hpp"
#include "guide/recorder/region.hpp"
#include "guide/recorder/step_list.hpp"

namespace kivo::guide {

// Two presses of one button closer than this in time and in points are one
// double (or triple) click.
inline constexpr std::chrono::milliseconds kDoubleClickTime{500};
inline constexpr double kDoubleClickDistance = 6.0;
// A typing run is shot again once its keys have paused this long, so that its
// picture shows the text typed.
inline constexpr std::chrono::milliseconds kTypingPause{600};
// How long the loop waits for an event before it looks at the clock and the stop flag.
inline constexpr std::chrono::milliseconds kEventWait{50};

struct GuideRecorderSetup {
    Sender<ShotJob> shots;  // the only sender: the encoder ends with the recorder
    // The program's own global shortcuts ("control+alt+KeyG"), whose presses
    // are not steps.
    std::vector<std::string> own_shortcuts;
    SharedSteps steps;
    std::shared_ptr<SharedBar> bar;
    capture::Point origin;  // the recorded monitor's logical origin
    RegionPoints region;
    bool record_typing = true;
    bool record_keys = true;
    std::shared_ptr<RecorderScreen> screen;
    std::shared_ptr<const Clock> clock = std::make_shared<SystemClock>();
};

class GuideRecorder {
public:
    explicit GuideRecorder(GuideRecorderSetup setup) : s_(std::move(setup)) {}

    // Finds the recorded monitor and where the region lies in its pixels;
    // false when the monitor is gone, and then nothing can be recorded.
    bool find_monitor();
    void handle_event(const InputEvent& event);
    // Shoots a typing run whose keys have paused long enough.
    void shoot_if_paused();
    // At the stop: a typing run not shot since its last key is shot now, and
    // stays unfinished.
    void shoot_pending();

    const PixelRect& target() const { return target_; }

private:
    struct TypingRun {
        Clock::Instant last_key;
        std::uint64_t id = 0;
        bool shot = false;
    };
    struct LastClick {
        Clock::Instant at;
        double x = 0, y = 0;  // logical screen points
        std::uint8_t button = 0;
        std::uint64_t id = 0;
    };

    void handle_mouse(const MouseInput& mouse);
    void handle_key(const KeyInput& key);
    void handle_grab(const KeyboardGrab& grab);
    bool keys_reach_clicked_window();
    void handle_typing(const KeyInput& key);
    bool on_bar(double x, double y);
    std::optional<RgbaImage> grab();
    std::uint64_t push_step(Action action, std::optional<Marker> marker);
    void send(std::vector<std::uint64_t> ids, RgbaImage picture);
    void finish_typing(std::optional<std::string> then);
    void shoot_typing();
    void add_key_step(std::string combo);

    GuideRecorderSetup s_;
    std::optional<RecorderMonitor> monitor_;
    PixelRect target_;
    std::optional<TypingRun> typing_;
    std::optional<LastClick> last_click_;
    std::uint64_t next_id_ = 0;  // the last id given out
    std::optional<Marker> last_marker_;
    // The window the last click inside the region landed on, while the keys
    // still go to it; none after a click elsewhere or once the focus moved.
    // Keys pressed without it are dropped: they belong to another window.
    std::optional<std::uint64_t> keys_window_;
    // Whether a keyboard grab holds the keys, whatever window has the focus:
    // a password prompt's grab may have begun before the click, which then
    // gives its window the focus but not the keys. They are dropped until
    // the grab lets go.
    bool keys_grabbed_ = false;
};

// "Ctrl+", "Super+", "Alt+", "Shift+" for the modifiers held, in that order,
// then the label.
std::string key_combo_text(const KeyInput& key);

// Whether the press is the shortcut written as "control+alt+KeyG": the same
// modifiers exactly, and the key's name equal to the label in ASCII case.
bool matches_shortcut(std::string_view shortcut, const KeyInput& key);

// The recorder thread: handles events until the stop flag is set or the hooks
// are gone, then the events still queued, then shoots a pending typing run.
void guide_recorder_loop(GuideRecorder recorder, Receiver<InputEvent> events,
                         std::shared_ptr<const std::atomic<bool>> stop);

}  // namespace kivo::guide
