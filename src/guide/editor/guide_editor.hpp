#pragma once
// One open guide in the guide editor: the guide, its undo history, the step
// operations every view calls, and its saving in the background. UI thread
// only; save jobs and the picture decoder get copies and never touch it.

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <memory>
#include <optional>
#include <utility>
#include <vector>

#include "core/channel.hpp"
#include "core/clock.hpp"
#include "core/error.hpp"
#include "core/thread.hpp"
#include "core/waker.hpp"
#include "guide/editor/panel_outcome.hpp"
#include "guide/editor/picture_edit.hpp"
#include "guide/editor/pictures.hpp"
#include "guide/export/export_cache.hpp"
#include "guide/guide_doc.hpp"

namespace kivo::guide::editor {

inline constexpr std::size_t kUndoLimit = 200;
// Each undo entry holds the whole guide, its steps shared with the entry
// before where they did not change: a long guide keeps fewer entries, so that
// its history names at most this many steps, however many edits it had. The
// newest entry always stays.
inline constexpr std::size_t kUndoStepBudget = 1'000'000;
inline constexpr std::chrono::milliseconds kAutosaveDelay{1200};
// After a failed save the next automatic attempt waits this long, doubling
// up to the longest pause, so that a lasting failure does not save every frame.
inline constexpr std::chrono::seconds kFirstRetryPause{2};
inline constexpr std::chrono::seconds kLongestRetryPause{60};

// The size of the guide's page file; none while there is no page yet: no file,
// or an empty one.
std::optional<std::uint64_t> written_page_size(const std::filesystem::path& page);

// When the step view's marker began to pulse, and for which step and place.
struct MarkerPulse {
    std::size_t step = 0;
    Marker marker{};
    double since = 0;  // the toolkit's time, in seconds
};

// The text field or the style controls whose edits the newest undo entry covers.
using WidgetId = std::uint32_t;

// A guide's steps as an undo entry keeps them: an edit copies only the steps
// it changed, the others are shared with the entry before.
using SharedSteps = std::vector<std::shared_ptr<const GuideStep>>;

struct GuideSnapshot {
    std::string title;
    SharedSteps steps;
    Style style;
    std::size_t selected = 0;
};

// What a frame of the side panel can change, as it was at the frame's start:
// the guide's title and style and the shown step's texts. Taken every frame,
// it copies no step; the whole guide is copied only for an undo entry.
struct FieldsBefore {
    std::string title;
    Style style;
    std::size_t selected = 0;
    std::size_t step = 0;  // the step whose texts these are
    std::string step_title;
    std::string step_note;
};

using SaveResult = Result<std::uint64_t>;

// Top and bottom of one row of the steps list.
struct RowSpan {
    float top = 0, bottom = 0;
};

// The steps list's rows as last laid out, kept for the frames after: a long
// guide is laid out again only when its steps or the list's width change.
struct StepRows {
    std::uint64_t steps_changes = 0;  // the steps' version they were laid out for
    float width = 0;
    std::vector<RowSpan> spans;  // from the list's top down
};

class GuideEditor {
public:
    // Opens `doc` (at least one step) for the page at `page`; saves nothing.
    GuideEditor(Waker waker, std::filesystem::path page, GuideDoc doc);
    // A recorded guide under a fresh page name in `save_dir`.
    static std::unique_ptr<GuideEditor> from_recording(Waker waker, const std::filesystem::path& save_dir,
                                                       const Style& style, std::vector<GuideStep> steps);
    GuideEditor(const GuideEditor&) = delete;
    GuideEditor& operator=(const GuideEditor&) = delete;
    ~GuideEditor();

    // ---- history
    void push_undo();
    void undo();
    void redo();
    void restore(GuideSnapshot snapshot);
    GuideSnapshot snapshot() const;
    FieldsBefore fields_before() const;
    // After a frame of the side panel, which edits texts and the style in
    // place: the state at the frame's start becomes one undo entry per field.
    void note_text_edit(const FieldsBefore& start, WidgetId field);
    void note_style_edit(const FieldsBefore& start, WidgetId style_controls);
    // At a frame's start: a press on the style controls has ended.
    void end_style_gesture(WidgetId style_controls, bool pointer_down);

    // ---- steps
    PanelOutcome delete_step(std::size_t index);
    void duplicate_step(std::size_t index);
    void move_step(std::size_t from, std::size_t to);
    std::size_t selection() const { return std::min(selected, doc.steps.size() - 1); }

    // ---- the embedded picture editor
    // Opens the step's picture (its edit's original, with the edit's marks).
    Result<void> start_picture_edit(std::size_t index, std::shared_ptr<::kivo::editor::Clipboard> clipboard =
                                                           ::kivo::editor::system_clipboard());
    // Ends the picture edit; with `keep`, a changed picture becomes the
    // step's (one undo entry). On an encoding error the marks are lost and
    // the step stays as it was.
    Result<void> finish_picture_edit(bool keep);

    // ---- saving
    void start_save();
    PanelOutcome poll_save();
    // Waits for a running job, then writes the guide here when it changed or
    // its page is missing (or empty).
    Result<void> save_now();
    // Each frame: a save once 1.2 s passed since the last change (and any
    // pause after a failure), else a wake-up for when it is due.
    void autosave();
    bool saving() const { return save_job.has_value(); }

    GuideDoc doc;
    std::filesystem::path page_path;
    std::size_t selected = 0;
    bool dirty = false;
    Clock::Instant last_edit;
    std::vector<GuideSnapshot> undo_stack;
    std::vector<GuideSnapshot> redo_stack;
    std::optional<WidgetId> snapshot_field;
    bool scroll_to_selection = false;
    bool marker_drag = false;
    std::optional<MarkerPulse> marker_pulse;
    std::optional<std::pair<std::size_t, std::size_t>> reorder_drag;
    // Counts the changes to the steps' number, order or pictures, for views
    // that keep something of each step between frames.
    std::uint64_t steps_changes = 0;
    StepRows step_rows;
    std::optional<std::uint64_t> page_size;  // none until the page has been written
    std::optional<Receiver<SaveResult>> save_job;
    std::optional<JoinHandle<void>> save_thread;
    std::shared_ptr<page_export::ExportCache> export_cache = std::make_shared<page_export::ExportCache>();
    PictureDecoder pictures;
    std::optional<PictureEdit> picture_edit;
    // Paced retries after failed saves; an edit after the failure (the one
    // that may fix it) is saved on the usual delay instead.
    std::optional<Clock::Instant> retry_at;
    Clock::Instant failed_edit;  // `last_edit` when the save failed
    std::chrono::seconds retry_pause = kFirstRetryPause;

private:
    void changed();  // a new version of the steps, dirty, scroll to the selection, newest edit now
    void append_undo(GuideSnapshot snapshot);
    // The guide now, its steps shared with `near` where they are the same.
    GuideSnapshot snapshot_like(const SharedSteps& near) const;
    void coalesce(const FieldsBefore& start, WidgetId field);
    // The guide as it was at `start`, the side panel's edits since undone.
    GuideSnapshot snapshot_at(const FieldsBefore& start) const;
    void save_failed();
    void save_succeeded(std::uint64_t bytes);

    Waker waker_;
};

}  // namespace kivo::guide::editor
