#pragma once
// The background save: a worker thread that saves copies of the editor's
// picture, marks and effects, so that no frame waits for the encoder, and the
// host's upkeep that starts it when the picture is due and takes its reply.

#include <chrono>
#include <filesystem>
#include <string>

#include "core/channel.hpp"
#include "core/waker.hpp"
#include "editor/editor.hpp"

namespace kivo::editor {

inline constexpr std::chrono::nanoseconds kAutosaveDelay = std::chrono::milliseconds(1200);
// A save that keeps failing is tried again after 2 s, then 4, 8, … up to a minute.
inline constexpr std::chrono::nanoseconds kFirstRetry = std::chrono::seconds(2);
inline constexpr std::chrono::nanoseconds kLongestRetry = std::chrono::seconds(60);

struct SaveJob {
    Sender<Result<void>> reply;
    std::filesystem::path path;
    std::vector<Annotation> annotations;
    SharedPicture picture;
    Waker wake;  // asks the UI for a frame
    model::Effects effects;
    std::uint32_t next_step = 1;
    bool base_changed = false;
};

// The worker's body: saves, replies (a gone receiver drops the reply), wakes the UI.
void editor_worker(SaveJob job);

// Hands copies of the editor's state to a new worker. The editor's
// base_changed travels with the job and dirty is cleared; a failed save sets
// both again.
void start_background_save(Editor& editor, Waker wake, bool announce);

// Waits for a running background save until `deadline` and takes its reply.
// False when it is still running then: it is left to finish on its worker
// (for a program that is quitting), and the picture stays dirty, as its
// outcome is unknown.
bool wait_for_running_save(Editor& editor, std::chrono::steady_clock::time_point deadline);

// What one frame's upkeep of the background save reports to the host.
struct SaveUpkeep {
    bool library_changed = false;  // a save finished
    std::optional<Notice> notice;
    std::optional<std::chrono::nanoseconds> repaint_after;  // when the next save falls due
};

// Once per frame, after the key handler: takes a finished job's reply, then
// starts a save when one was asked for (Ctrl+S) or when the picture is dirty,
// nothing is being drawn or typed, no pointer button is held and 1.2 s have
// passed since the last edit. A save that failed waits out its back-off
// unless the picture was edited since. Nothing starts while a resize or turn
// is at work (Editor::busy): its result is saved once it lands.
SaveUpkeep save_upkeep(Editor& editor, bool pointer_held, const Waker& wake);

}  // namespace kivo::editor
