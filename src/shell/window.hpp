#pragma once
// One OS window of the shell: a GLFW window with its own GL context (in the
// main window's share group) and its own ImGui context over the shared font
// atlas. Internal to the frame loop.

#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <vector>

#include <imgui.h>

#include "core/error.hpp"
#include "shell/exact_pointer.hpp"
#include "shell/glfw_frame.hpp"
#include "shell/input.hpp"
#include "shell/input_queue.hpp"
#include "shell/present.hpp"
#include "shell/redraw_pace.hpp"
#include "shell/viewport.hpp"
#include "shell/x11_window.hpp"

struct GLFWwindow;

namespace kivo::shell {

class Window {
public:
    // `share`: the main window (null for the main window itself).
    // `on_event`: called for every input or window event.
    // `atlas`: the shared fonts; null leaves the ImGui side to start_imgui().
    // `pixels_per_point`: the desktop's; the window's lengths are points.
    static Result<std::unique_ptr<Window>> create(ViewportId id, const ViewportOptions& options,
                                                  Window* share, ImFontAtlas* atlas, float pixels_per_point,
                                                  std::function<void()> on_event);
    // The window again after another client destroyed it: the same options,
    // hidden, where it was, its OpenGL objects shared with `gone`'s. It asks
    // to be closed, as the window manager's close button would.
    static Result<std::unique_ptr<Window>> rebuild(Window& gone, ImFontAtlas* atlas);
    ~Window();
    Window(const Window&) = delete;
    Window& operator=(const Window&) = delete;

    // The window's ImGui context over `atlas` and its renderer; the window
    // takes input from here on. Once, when create() was given no atlas.
    Result<void> start_imgui(ImFontAtlas* atlas);

    ViewportId id() const { return id_; }
    GLFWwindow* handle() const { return window_; }
    ImGuiContext* imgui() const { return imgui_; }

    void apply(const ViewportCommand& command);
    void set_icon(RgbaImage icon);
    // Applies what changed since the options the window was last given.
    void update_options(const ViewportOptions& options);

    // Makes this window's ImGui context current and starts its frame.
    void begin_frame(const ImGuiStyle& style, ImFont* default_font);
    // Finishes the frame's draw data (its context must be current).
    void end_frame();
    // Whether the frame starting at `now` draws the window to the screen
    // (its redraw interval has passed, or something happened to it).
    bool redraw_due(RedrawPace::Clock::time_point now) const;
    // Draws the finished frame and swaps; leaves this GL context current.
    void render(RedrawPace::Clock::time_point now);
    // Input or a change arrived: drawn at the next frame.
    void touch() { pace_.touched(); }
    // The last finished frame's draw data, or none.
    const ImDrawData* draw_data() const;
    // The window's text is drawn from `atlas` from its next frame on.
    void use_atlas(ImFontAtlas* atlas);
    // The interface zoom the window's content is drawn at from its next
    // frame on; the window's own size and place do not change.
    void set_zoom(float zoom) { zoom_ = zoom; }

    ViewportInfo info() const;
    bool visible() const;
    // Another client destroyed the OS window; nothing may be asked of it any more.
    bool destroyed() const;
    // The OpenGL context a destroyed window's renderer is released in (one
    // of its share group).
    void release_in(GLFWwindow* context) { release_context_ = context; }

    // Where the window is kept: its client area's position, and the window
    // manager's frame as last measured with and without decorations, so
    // that a hidden window can be placed by its outer corner.
    struct Placement {
        std::optional<ImVec2> client;
        std::optional<x11::FrameExtents> frame[2];  // [decorated]
    };
    const Placement& placement() const { return placement_; }
    // A window shown again where an earlier one of the same viewport was.
    void restore_placement(const Placement& placement);
    // Follows the shown window: where the user moved it, what frame the
    // window manager gave it. Once a frame.
    void track_placement();
    // A kept window no frame showed: hidden, with its input let go and any
    // input still queued for it forgotten, so that when it is shown again no
    // key or button is held from its last showing.
    void park();
    bool parked() const { return parked_; }
    bool kept() const { return options_.kept; }
    // Shown again by a frame with `options`: mapped once that frame is drawn.
    void unpark(const ViewportOptions& options);
    // Draws the back buffer once, hidden: its memory is taken now rather
    // than by the first frame that shows the window.
    void make_buffers();
    // Takes the keyboard and pointer grabs the options ask for once the
    // window is visible (tried again every frame until the server agrees),
    // and holds or lets go of the keyboard grab alone as the options and
    // the window's focus say.
    void keep_input_grab();
    bool close_requested = false;
    bool drawn_this_frame = false;
    // Windows are made hidden and shown once their first frame is drawn.
    bool show_after_first_frame = false;
    std::vector<std::filesystem::path> dropped;
    std::vector<std::filesystem::path> dropped_for_frame;

private:
    Window() = default;
    void install_callbacks();
    void keep_keyboard_grab();
    void release_keyboard();
    // Types the text pasted into a text field once it has arrived.
    void type_pasted_text(ImGuiIO& io);
    // The key a GLFW key event means in the keyboard's layout.
    int key_meaning(int key, int scancode, int action, int mods);
    // The client area's top-left corner at `at`; kept for showing it again.
    void place_client(ImVec2 at);
    // Maps the window; track_placement() puts the client back where it was
    // kept if the window manager placed it elsewhere.
    void show();
    void hide();
    // The frame for the window's decorations now: measured when shown and
    // settled, else as last measured; none when never known.
    std::optional<x11::FrameExtents> frame() const;
    // The window's state as last read from the server. Each reading waits for
    // the server's answer, so a part is read again only once the window's
    // events, or a request of the shell's, may have changed it.
    struct Facts {
        bool visible = false;
        ImVec2 position;            // of the client area, in pixels
        int width = 0, height = 0;  // in pixels
        bool focused = false;
        bool iconified = false;
    };
    const Facts& facts() const;
    // What ImGui is given of the window at the start of a frame.
    WindowSight sight() const;

    ViewportId id_;
    ViewportOptions options_;
    GLFWwindow* window_ = nullptr;
    ImGuiContext* imgui_ = nullptr;
    std::function<void()> on_event_;
    bool has_frame_ = false;
    bool input_grabbed_ = false;
    bool keyboard_grabbed_ = false;  // the keyboard alone (grab_keyboard)
    bool parked_ = false;
    bool pointer_inside_ = false;  // between the pointer's entering and leaving
    mutable Facts facts_;
    mutable x11::WindowChanges stale_ = x11::WindowChanges::all();
    std::unique_ptr<GlfwFrame> glfw_frame_;  // once ImGui's side is started
    ImVec2 pointer_at_;   // where the last pointer event left it
    InputQueue input_;    // not yet given to a frame
    std::map<int, int> held_keys_;  // X key code -> the key its press was given as
    std::optional<PointerShape> named_cursor_;
    detail::ExactPointer exact_pointer_;  // the frame's pointer before ImGui rounds it
    Placement placement_;
    // Decorations turned on or off while shown: the frame read is the old
    // one until the window manager has changed it.
    bool frame_settled_ = true;
    std::optional<x11::FrameExtents> frame_before_change_;
    GLFWwindow* release_context_ = nullptr;
    RedrawPace pace_;
    Presenter presenter_;
    std::uint64_t frames_drawn_ = 0;
    // Frames left to see a window shown again at its kept place: the window
    // manager may map it elsewhere, and it is moved back once.
    static constexpr int kPlacingFrames = 30;
    int placing_frames_ = 0;
    float pixels_per_point_ = 1.0f;  // the desktop's; the window's lengths are points times this
    float zoom_ = 1.0f;              // its content's points are pixels_per_point_ * zoom_ pixels
};

}  // namespace kivo::shell
