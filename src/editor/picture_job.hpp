#pragma once
// A resize or quarter turn of the picture on a worker, so that the window
// goes on painting: the editor holds the one running job, its host's upkeep
// lands the result as one undo step when the worker wakes the UI, and closing
// or saving the picture first waits for it.

#include "core/waker.hpp"
#include "editor/editor.hpp"

namespace kivo::editor {

// Starts `change` on a worker over the picture on screen, after finishing the
// mark being drawn or typed (its box cannot be typed into meanwhile). A job
// already running is waited for and landed first.
void start_picture_job(Editor& editor, PictureChange change, Waker wake);

// Once per frame: lands a finished job (its notice, or why it failed). The
// host keeps whatever could replace the picture waiting while the job runs;
// a result for a picture replaced all the same is dropped, and the notice says so.
std::optional<Notice> picture_job_upkeep(Editor& editor);

// Waits for a running job and lands it: before the picture is saved or closed.
std::optional<Notice> finish_picture_job(Editor& editor);

}  // namespace kivo::editor
