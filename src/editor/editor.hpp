#pragma once
// The state of one picture being marked up: the picture file, its base
// picture, the marks over it, its effects, undo and redo, the selection and
// gestures in progress, the current tool with its settings, and the
// bookkeeping of saving. It lives on the UI thread; the save worker only ever
// gets copies, and a resize or turn's worker only reads the shared picture.
// Every operation here is plain logic over these fields: the
// canvas, the panels and the key handler read and write them directly.
//
// Pictures are shared and never changed in place: growth, flattening, lifting
// an area, resize, rotate, crop and undo install a new picture, and old
// handles stay valid for the undo history, a running save and a picture job.

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "core/channel.hpp"
#include "core/clock.hpp"
#include "core/error.hpp"
#include "core/image.hpp"
#include "core/notice.hpp"
#include "core/thread.hpp"
#include "core/waker.hpp"
#include "editor/clipboard.hpp"
#include "editor/color.hpp"
#include "editor/key_flags.hpp"
#include "editor/model/project.hpp"
#include "editor/tool.hpp"

namespace kivo::editor {

using model::Annotation;
using model::P;
using SharedPicture = std::shared_ptr<const RgbaImage>;

// Limits of the history and of canvas growth.
inline constexpr std::size_t kMaxUndo = 100;
inline constexpr std::uint64_t kUndoPictureBudget = 536870912;  // bytes of pictures the history may hold
inline constexpr std::uint32_t kMaxCanvasWidth = 16000;
inline constexpr std::uint32_t kMaxCanvasHeight = 40000;

// The look of a picture with neither border nor shadow.
model::Effects plain_effects();

struct UndoSnapshot {
    std::vector<Annotation> annotations;
    SharedPicture picture;
    model::Effects effects;
    std::uint32_t next_step = 1;
};

// The area selection as whole pixels inside the picture.
struct AreaRect {
    std::uint32_t x = 0, y = 0, w = 0, h = 0;
    bool operator==(const AreaRect&) const = default;
};

// A mark copied with Ctrl+C, pasted as a mark while the clipboard still
// holds what the copy left there.
struct CopiedElement {
    // The fingerprint of the picture the copy put on the clipboard; none when
    // it put none there (too large, or refused) and left the clipboard as it
    // was, which `changed` watches instead: nothing of it is read. Neither
    // while the copy's worker is still at work.
    std::optional<std::uint64_t> fingerprint;
    ClipboardChanged changed;
    Annotation mark;
    std::uint32_t pastes = 0;
};

// What the worker of a mark's copy learnt: the two ways of knowing the
// clipboard again that `CopiedElement` keeps.
struct ElementCopyOutcome {
    std::optional<std::uint64_t> fingerprint;
    ClipboardChanged changed;
};

struct CanvasDrag {
    int handle = 0;  // 0..7: top-left, top-middle, top-right, left, right, bottom-left, bottom-middle, bottom-right
    P current;
    P start;  // the press: a release there changes nothing
};
struct ResizeDrag {
    std::size_t index = 0;
    int corner = 0;  // 0..3
};
struct RotateDrag {
    std::size_t index = 0;
    P centre;
    float start_angle = 0.0f;     // of the pointer at the press, radians
    float start_rotation = 0.0f;  // of the mark at the press
};

// A worker of the editor's, waited for when it goes: a save left to run alone
// could rename its file back onto a path deleted meanwhile, and a picture job
// would go on reading the picture of an editor that is gone.
class WaitedThread {
public:
    WaitedThread() = default;
    WaitedThread(JoinHandle<void> handle) : handle_(std::move(handle)) {}  // NOLINT: made from spawn's handle
    WaitedThread(WaitedThread&&) noexcept = default;
    WaitedThread& operator=(WaitedThread&& other) noexcept {
        if (this != &other) {
            wait();
            handle_ = std::move(other.handle_);
        }
        return *this;
    }
    ~WaitedThread() { wait(); }

    Result<void> join() { return handle_.join(); }
    bool finished() const { return handle_.finished(); }
    // Leaves the worker to finish alone: only for a process that is ending.
    void detach() { handle_.detach(); }

private:
    void wait() {
        if (handle_.joinable()) (void)handle_.join();
    }
    JoinHandle<void> handle_;
};

// A copied mark's picture being made and put on the clipboard by a worker:
// a mark as wide as a large picture takes far longer than a frame.
struct ElementCopy {
    WaitedThread thread;
    Receiver<ElementCopyOutcome> outcome;
};

// A background save: its thread and the receiving end of its one reply.
struct RunningSave {
    WaitedThread thread;
    Receiver<Result<void>> reply;
    // Asked for with Ctrl+S: its end is reported as a save the user asked for.
    bool announce = false;
};

struct Editor;

// A change of the whole picture (resize, quarter turn) in two halves, so that
// the slow one can run on a worker: `work` makes the new pixels from the old
// on any thread; `land` installs them on the UI thread, the marks following,
// as one undo step, and gives the notice.
struct PictureChange {
    std::string progress;  // shown while the work runs: "Resizing…"
    std::function<RgbaImage(const RgbaImage&)> work;
    std::function<std::optional<Notice>(Editor&, RgbaImage)> land;
};

// A picture change at work: its worker, the one reply, and the picture it
// reads (landing checks that it is still the one on screen).
struct PictureJob {
    PictureChange change;
    SharedPicture source;
    WaitedThread thread;
    Receiver<RgbaImage> result;
};

// A background save that failed: when the next one may start unless the
// picture is edited again.
struct SaveRetry {
    Clock::Instant not_before;
    std::chrono::nanoseconds delay{};
    Clock::Instant edit;  // last_edit when the save failed
};

// The canvas's textures and caches, kept by the toolkit side (editor/ui).
struct CanvasTextures;

struct Editor {
    // `original_kept`: the picture given is the stored original (or a guide
    // step's picture), so the first save need not write the original again.
    Editor(std::filesystem::path path, RgbaImage picture, std::optional<model::Project> project,
           bool original_kept, std::shared_ptr<Clipboard> clipboard = system_clipboard());

    // ---- document
    std::filesystem::path path;
    SharedPicture picture;
    std::vector<Annotation> annotations;  // bottom first; the index is the identity
    model::Effects effects;
    std::uint32_t next_step = 1;  // never below 1
    bool base_changed = false;    // the next save writes the original companion too
    bool dirty = false;
    Clock::Instant last_edit;

    // ---- history
    std::vector<UndoSnapshot> undo_stack;  // oldest first
    std::vector<UndoSnapshot> redo_stack;
    // One snapshot has been taken for the pointer gesture in progress (a colour
    // or slider drag, an eraser stroke); cleared whenever no button is held.
    bool gesture_undo_pushed = false;

    // ---- selection and marks in progress
    std::optional<std::size_t> selected;
    std::optional<std::size_t> editing;  // being drawn or typed into
    std::optional<Annotation> pending_mark;
    std::optional<std::size_t> clicked;  // under the last Select press; the context menu acts on it
    bool focus_text = false;
    std::optional<std::array<P, 2>> area;  // two corners in drag order, picture pixels
    bool area_dragging = false;
    bool area_copy = false;
    bool auto_fill = true;  // a lifted area leaves its surroundings' colour, else a hole
    std::optional<std::array<P, 2>> crop;

    // ---- drags of the canvas
    std::optional<CanvasDrag> canvas_drag;
    std::optional<ResizeDrag> resize_drag;
    std::optional<RotateDrag> rotate_drag;
    std::optional<P> move_drag;
    bool move_undo_pushed = false;

    // ---- tool and its settings
    Tool tool = Tool::Arrow;
    Premultiplied color{0xEB, 0x3B, 0x34, 255};
    float width = 3.0f;
    // The other colour and width: the highlighter's while another tool is
    // chosen, the ordinary ones while Highlight is.
    Premultiplied spare_color{0xFF, 0xD6, 0x00, 255};
    float spare_width = 8.0f;
    float text_size = 21.0f;  // also the radius of new steps (size x 0.75)
    float stamp_size = 42.0f;
    model::StampShape stamp = model::StampShape::Check;
    float magnify_zoom = 2.0f;
    float fill_tolerance = 12.0f;
    float blur_strength = 50.0f;
    model::BlurStyle blur_style = model::BlurStyle::Pixelate;
    bool filled = false;
    bool ellipse = false;
    bool text_background = false;
    float hue = 0.0f;
    std::optional<std::string> color_text;
    bool color_text_undo_pushed = false;  // the stretch of typing in color_text took its snapshot

    // ---- element clipboard
    std::optional<CopiedElement> copied;
    std::shared_ptr<Clipboard> clipboard;
    // The worker of the last mark copied, while it runs.
    std::optional<ElementCopy> element_copy;
    // Ctrl+V came while it ran: the paste waits for what it learns.
    bool paste_after_copy = false;

    // ---- view (the canvas keeps its textures itself)
    float zoom = 1.0f;  // GUI points per picture pixel
    bool fit = true;
    P canvas_origin;
    bool effects_stale = true;
    std::optional<SharedPicture> eyedropper;  // present: the eyedropper is on
    bool alt_held = false;
    std::shared_ptr<CanvasTextures> canvas_textures;

    // ---- host bookkeeping
    std::optional<Notice> notice;  // left by panels and menus; taken by the key handler
    std::optional<RunningSave> save_job;
    bool save_requested = false;   // Ctrl+S: the host starts a save at once
    bool paste_requested = false;  // Ctrl+V: the host reads the clipboard on a worker
    std::optional<SaveRetry> save_retry;
    // While it runs, nothing may change the picture or its marks (busy()).
    std::optional<PictureJob> picture_job;
    std::vector<EditorKeys> held_keys;  // pressed while keys are held, acted on after (keys.hpp)

    // ---- document and tool state (editor.cpp)
    void set_tool(Tool tool);
    std::optional<Annotation> new_annotation_for_tool(P p) const;
    void set_color(Premultiplied c, bool push_every_time);
    void select_element(std::optional<std::size_t> selection);
    void remember_last_step() const;
    void toggle_eyedropper();
    bool area_contains(P p) const;
    // The area selection as pixels; none when there is none or it is under 2 x 2.
    std::optional<AreaRect> area_rect() const;
    bool selected_in_range() const { return selected && *selected < annotations.size(); }
    // A picture change is at work: the controls that change the picture or its marks wait.
    bool busy() const { return picture_job.has_value(); }
    // The keys that would change the picture or its marks wait (held_keys):
    // while the editor is busy, or a paste waits for a mark's copy, which
    // changes the marks too when it lands.
    bool holds_keys() const { return busy() || paste_after_copy; }
    void swap_back_from_highlight();

    // ---- history (history.cpp)
    void commit_edit();
    void push_undo();
    void undo();
    void redo();
    void restore_snapshot(UndoSnapshot s);
    void grow_canvas_for(std::size_t index);
    void erase_at(P p);
    void flatten_through(std::size_t n);
    // Removes one mark with an undo step (Delete, cut).
    void remove_mark(std::size_t index);
    UndoSnapshot snapshot() const;
    void install_picture(RgbaImage picture);
    void touch();  // dirty, and the last edit is now

    // ---- clipboard and area (clipboard_ops.cpp, area_ops.cpp)
    Notice copy_picture();
    std::optional<Notice> copy_area();
    std::optional<Notice> cut_area();
    void delete_area();
    // Copies one mark and says so at once. Its picture is made from the mark
    // as it is now, and put on the clipboard, by a worker (`element_copy`),
    // which asks the host for a frame with `wake` when it is done.
    Notice copy_selection(std::size_t index, Waker wake = {});
    // Takes what the worker of a mark's copy learnt into `copied` once it is
    // done; true while it still runs.
    bool copying_element();
    // Waits for that worker: before anything else goes on the clipboard, so
    // that the clipboard ends with the newest copy.
    void finish_element_copy();
    // Pastes the copied mark again while the clipboard holds what its copy
    // left there: `on_clipboard` is the fingerprint of the clipboard's one
    // picture as a worker read it, none when it holds none. Otherwise the
    // copy is forgotten.
    bool paste_element(std::optional<std::uint64_t> on_clipboard);
    // The same where no read is needed: the copy put no picture there and the
    // clipboard has not changed hands since. False, the copy kept, when only
    // a read can tell (the copy put its picture there).
    bool paste_element();
    void paste_images(std::vector<RgbaImage> pictures);
    bool pick_up_area(bool copy);
    struct Lifted {
        RgbaImage piece;
        std::size_t index = 0;
    };
    Lifted lift_area(AreaRect rect);
    RgbaImage render_area(AreaRect rect) const;
    // Puts a picture on the clipboard after the mark's copy still at work.
    Result<void> put_on_clipboard(const RgbaImage& picture);
    std::optional<std::array<P, 2>> fill_area_at(std::size_t index, P p, float tolerance) const;

    // ---- saving (save.cpp)
    // Waits for a background save, then saves everything on this thread.
    Result<void> save();
};

// The change-detection text of a list's picture-effect marks: "[]" when it has
// none, empty when the serializer fails.
// "Image pasted — …" for one picture, "{n} images pasted — …" for more.
std::string paste_notice(std::size_t n);

std::string serialize_annotations(const std::vector<Annotation>& list);
// Whether a mark that was just drawn or typed is worth keeping: text that is
// not blank, a stroke with a point, a shape at least 3 pixels on a side.
bool worth_keeping(const Annotation& a);
// The colour of new pixels when the canvas grows: the four corners' colour
// when they agree, else transparent.
model::Rgba corner_color(const RgbaImage& picture);

// The process-wide last step number placed in some picture, so that another
// picture can carry on counting.
struct LastStep {
    std::filesystem::path path;
    std::uint32_t n = 0;
};
std::optional<LastStep> last_step_memory();
void set_last_step_memory(std::optional<LastStep> value);

}  // namespace kivo::editor
