#pragma once
// A guide being recorded: the input watch, the recorder and encoder threads,
// and the steps they share, from the start on a chosen region to the stop
// that hands the steps over as a guide's.

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "capture/points.hpp"
#include "config/settings.hpp"
#include "core/channel.hpp"
#include "core/clock.hpp"
#include "core/error.hpp"
#include "core/thread.hpp"
#include "guide/guide_doc.hpp"
#include "guide/input/input_event.hpp"
#include "guide/recorder/recorder_screen.hpp"
#include "guide/recorder/region.hpp"
#include "guide/recorder/step_list.hpp"

namespace kivo::app {

// Watching the desktop's mouse and keyboard; dropping it ends the watch, and
// no event is sent afterwards.
class InputWatch {
public:
    virtual ~InputWatch() = default;
};

// Starts watching: every press goes to `events` until the watch is dropped.
// Fails with "couldn't watch the mouse and keyboard" and the cause.
using WatchInput = std::function<Result<std::unique_ptr<InputWatch>>(Sender<guide::InputEvent> events)>;

// The X display's mouse and keyboard.
Result<std::unique_ptr<InputWatch>> watch_desktop_input(Sender<guide::InputEvent> events);

// What a recording is started on: the chosen monitor (its logical origin and
// size in points), the selection's corners relative to it, and the desktop.
struct GuideRecordingRequest {
    capture::Point monitor_origin;
    std::uint32_t monitor_w = 0, monitor_h = 0;
    float x0 = 0, y0 = 0, x1 = 0, y1 = 0;
    std::shared_ptr<guide::RecorderScreen> screen;
    WatchInput watch_input;
};

// The program's own shortcut of each capture action, in the actions' order:
// the stored one (an empty one stays empty), else the default.
std::vector<std::string> own_shortcuts(const config::Shortcuts& shortcuts);

// The recorded steps as a guide's, in order: steps without a picture (their
// grab or encoding failed) are dropped; typed text not kept in captions is
// emptied out of the action.
std::vector<guide::GuideStep> recorded_steps_into_steps(std::vector<guide::RecordedStep> recorded,
                                                       bool typed_text_in_captions);

class GuideRecordingSession {
public:
    // Starts the watch, then the encoder and the recorder. Settings changed
    // later do not reach a running recording.
    static Result<std::unique_ptr<GuideRecordingSession>> start(const GuideRecordingRequest& request,
                                                                const config::Settings& settings);
    GuideRecordingSession(const GuideRecordingSession&) = delete;
    GuideRecordingSession& operator=(const GuideRecordingSession&) = delete;
    ~GuideRecordingSession() { stop(); }

    // Ends the watch, then the recorder (which takes the events already sent
    // and shoots a pending typing run), then the encoder once every picture is
    // attached. Each part ends once; a thread that failed is ignored.
    void stop();
    // Stops and hands over the steps as a guide's, in recording order.
    std::vector<guide::GuideStep> finish();
    // Steps so far, those still waiting for their picture included.
    std::size_t step_count() const;

    const guide::RegionPoints& region() const { return region_; }
    // Where the bar stands: clicks there are not steps.
    void set_bar(float x, float y, float w, float h);

    Clock::Instant started{};

private:
    GuideRecordingSession() = default;

    std::unique_ptr<InputWatch> hook_;
    guide::SharedSteps steps_ = std::make_shared<guide::StepList>();
    std::shared_ptr<std::atomic<bool>> stop_ = std::make_shared<std::atomic<bool>>(false);
    std::shared_ptr<guide::SharedBar> bar_ = std::make_shared<guide::SharedBar>();
    std::optional<JoinHandle<void>> recorder_;
    std::optional<JoinHandle<void>> encoder_;
    guide::RegionPoints region_;
    bool typed_text_in_captions_ = true;
};

}  // namespace kivo::app
