#include "shell/window.hpp"

#include <algorithm>
#include <cctype>
#include <iterator>
#include <utility>

#include <GL/gl.h>
#include <GLFW/glfw3.h>
#include <backends/imgui_impl_glfw.h>
#include <backends/imgui_impl_opengl3.h>
#include <imgui_internal.h>

#include "shell/exact_pointer.hpp"
#include "shell/glfw_error.hpp"
#include "shell/key_meaning.hpp"
#include "shell/scale.hpp"
#include "shell/text_paste.hpp"
#include "shell/x11_window.hpp"

namespace kivo::shell {

namespace {

// Set when GLFW's list of monitors changed (a monitor came or went).
bool monitor_list_changed = true;

Window* owner(GLFWwindow* w) { return static_cast<Window*>(glfwGetWindowUserPointer(w)); }

// ImGui's GLFW backend callbacks act on the current context, so every
// event is delivered with its own window's context current.
template <typename Fn>
void deliver(GLFWwindow* w, Fn fn) {
    Window* window = owner(w);
    if (!window) return;
    ImGuiContext* previous = ImGui::GetCurrentContext();
    ImGui::SetCurrentContext(window->imgui());
    window->touch();
    fn(window);
    ImGui::SetCurrentContext(previous);
}

void set_window_icon(GLFWwindow* window, const RgbaImage& icon) {
    if (icon.empty()) return;
    GLFWimage image{int(icon.width), int(icon.height), const_cast<unsigned char*>(icon.pixels.data())};
    glfwSetWindowIcon(window, 1, &image);
}

Modifiers modifiers_of(int mods) {
    return {(mods & GLFW_MOD_CONTROL) != 0, (mods & GLFW_MOD_SHIFT) != 0, (mods & GLFW_MOD_ALT) != 0,
            (mods & GLFW_MOD_SUPER) != 0};
}

int modifier_bit(int key) {
    switch (key) {
        case GLFW_KEY_LEFT_CONTROL: case GLFW_KEY_RIGHT_CONTROL: return GLFW_MOD_CONTROL;
        case GLFW_KEY_LEFT_SHIFT: case GLFW_KEY_RIGHT_SHIFT: return GLFW_MOD_SHIFT;
        case GLFW_KEY_LEFT_ALT: case GLFW_KEY_RIGHT_ALT: return GLFW_MOD_ALT;
        case GLFW_KEY_LEFT_SUPER: case GLFW_KEY_RIGHT_SUPER: return GLFW_MOD_SUPER;
        default: return 0;
    }
}

// X reports the modifiers held before the event; a modifier's own key
// changes them.
Modifiers modifiers_after(int key, int action, int mods) {
    const int bit = modifier_bit(key);
    return modifiers_of(action == GLFW_RELEASE ? mods & ~bit : mods | bit);
}

void set_min_size(GLFWwindow* window, ImVec2 size, float pixels_per_point) {
    const int w = size.x > 0 ? whole_pixels(size.x, pixels_per_point) : GLFW_DONT_CARE;
    const int h = size.y > 0 ? whole_pixels(size.y, pixels_per_point) : GLFW_DONT_CARE;
    glfwSetWindowSizeLimits(window, w, h, GLFW_DONT_CARE, GLFW_DONT_CARE);
}

}  // namespace

Result<std::unique_ptr<Window>> Window::create(ViewportId id, const ViewportOptions& options, Window* share,
                                                ImFontAtlas* atlas, float pixels_per_point,
                                                std::function<void()> on_event) {
    glfwDefaultWindowHints();
    glfwWindowHint(GLFW_CONTEXT_VERSION_MAJOR, 3);
    glfwWindowHint(GLFW_CONTEXT_VERSION_MINOR, 0);
    glfwWindowHint(GLFW_VISIBLE, GLFW_FALSE);  // shown once its first frame is drawn
    // ImGui draws with neither; a software renderer clears a window-sized
    // depth and stencil buffer when the window is made, 33 MB at 4K.
    glfwWindowHint(GLFW_DEPTH_BITS, 0);
    glfwWindowHint(GLFW_STENCIL_BITS, 0);
    glfwWindowHint(GLFW_DECORATED, options.decorations ? GLFW_TRUE : GLFW_FALSE);
    glfwWindowHint(GLFW_RESIZABLE, options.resizable ? GLFW_TRUE : GLFW_FALSE);
    glfwWindowHint(GLFW_FLOATING, options.always_on_top ? GLFW_TRUE : GLFW_FALSE);
    glfwWindowHint(GLFW_FOCUS_ON_SHOW, options.activate ? GLFW_TRUE : GLFW_FALSE);
    // WM_CLASS: the application id as the class, in lower case as the instance.
    const std::string app_class = options.app_id.empty() ? "Kivo" : options.app_id;
    std::string app_instance = app_class;
    for (char& c : app_instance) c = char(std::tolower(static_cast<unsigned char>(c)));
    glfwWindowHintString(GLFW_X11_CLASS_NAME, app_class.c_str());
    glfwWindowHintString(GLFW_X11_INSTANCE_NAME, app_instance.c_str());

    const ImVec2 size = options.inner_size.value_or(ImVec2(800, 600));
    GLFWwindow* handle = glfwCreateWindow(std::max(1, whole_pixels(size.x, pixels_per_point)),
                                          std::max(1, whole_pixels(size.y, pixels_per_point)),
                                          options.title.c_str(), nullptr, share ? share->window_ : nullptr);
    if (!handle) return fail("could not create the window \"{}\": {}", options.title, last_glfw_error());

    std::unique_ptr<Window> window(new Window());
    window->id_ = id;
    window->options_ = options;
    window->window_ = handle;
    window->pixels_per_point_ = pixels_per_point;
    window->show_after_first_frame = options.visible;
    window->on_event_ = std::move(on_event);
    window->pace_.set_interval(options.redraw_interval);
    glfwSetWindowUserPointer(handle, window.get());
    x11::watch_destruction(handle);
    // GLFW forgets its callbacks when it ends; the monitors are read again on a new start.
    glfwSetMonitorCallback([](GLFWmonitor*, int) { monitor_list_changed = true; });

    if (options.min_inner_size) set_min_size(handle, *options.min_inner_size, pixels_per_point);
    if (options.position) window->apply(command::OuterPosition{*options.position});
    if (options.icon) set_window_icon(handle, *options.icon);
    if (!options.taskbar) x11::set_skip_taskbar(handle, true);
    if (options.click_through) x11::set_click_through(handle, true);
    if (options.override_redirect) x11::set_override_redirect(handle, true);

    GLFWwindow* previous_gl = glfwGetCurrentContext();
    glfwMakeContextCurrent(handle);
    glfwSwapInterval(id == kMainViewport ? 1 : 0);  // only the main window waits for the display
    glfwMakeContextCurrent(previous_gl);
    if (atlas) {
        if (auto started = window->start_imgui(atlas); !started) return fail(started.error());
    }
    if (id == kMainViewport) x11::watch_drags(handle, window->on_event_);
    return window;
}

Result<std::unique_ptr<Window>> Window::rebuild(Window& gone, ImFontAtlas* atlas) {
    ViewportOptions options = gone.options_;
    options.visible = false;
    options.position.reset();
    auto made = create(gone.id_, options, &gone, atlas, gone.pixels_per_point_, gone.on_event_);
    if (!made) return made;
    Window& window = **made;
    window.restore_placement(gone.placement_);
    window.close_requested = true;
    gone.release_in(window.window_);
    return made;
}

namespace {

// The OpenGL renderer makes a texture of its context's atlas when it starts.
// The shell uploads the shared atlas itself, once for all windows, so the
// renderer starts over this small atlas of its own instead: the shared one
// is neither read nor copied.
ImFontAtlas& renderer_start_atlas() {
    static ImFontAtlas atlas;
    return atlas;
}

}  // namespace

Result<void> Window::start_imgui(ImFontAtlas* atlas) {
    GLFWwindow* previous_gl = glfwGetCurrentContext();
    ImGuiContext* previous_ui = ImGui::GetCurrentContext();
    glfwMakeContextCurrent(window_);
    imgui_ = ImGui::CreateContext(&renderer_start_atlas());
    ImGui::SetCurrentContext(imgui_);
    ImGuiIO& io = ImGui::GetIO();
    io.IniFilename = nullptr;  // the shell keeps no state between runs
    io.LogFilename = nullptr;
    io.UserData = &exact_pointer_;
    ImGui_ImplGlfw_InitForOpenGL(window_, false);
    // A paste into a text field is read off the UI thread (text_paste.hpp):
    // GLFW's own read waits in the frame, without end, for an owner that
    // never answers. A copy from a text field is GLFW's, which serves it
    // from its event handling.
    io.GetClipboardTextFn = [](void* window) -> const char* {
        if (TextPaste* paste = current_text_paste())
            paste->ask(static_cast<Window*>(window)->id_, ImGui::GetActiveID());
        return nullptr;
    };
    io.SetClipboardTextFn = [](void* window, const char* text) {
        glfwSetClipboardString(static_cast<Window*>(window)->window_, text);
        x11::note_clipboard_taken();
    };
    io.ClipboardUserData = this;
    glfw_frame_ = std::make_unique<GlfwFrame>(window_);
    const bool renderer = ImGui_ImplOpenGL3_Init("#version 130") && ImGui_ImplOpenGL3_CreateDeviceObjects();
    ImGui_ImplOpenGL3_DestroyFontsTexture();
    io.Fonts = atlas;
    install_callbacks();
    ImGui::SetCurrentContext(previous_ui);
    glfwMakeContextCurrent(previous_gl);
    if (!renderer) return fail("could not start the OpenGL renderer");
    return {};
}

Window::~Window() {
    // Never leave the desktop without keys, whatever ends the window.
    if (input_grabbed_) x11::release_input();
    release_keyboard();
    GLFWwindow* previous_gl = glfwGetCurrentContext();
    ImGuiContext* previous_ui = ImGui::GetCurrentContext();
    // A destroyed window's drawable is gone; its renderer's objects are
    // shared, so another context of the group releases them.
    glfwMakeContextCurrent(destroyed() ? release_context_ : window_);
    if (imgui_) {
        ImGui::SetCurrentContext(imgui_);
        if (has_frame_) ImGui::EndFrame();
        ImGui_ImplOpenGL3_Shutdown();
        ImGui_ImplGlfw_Shutdown();
        ImGui::DestroyContext(imgui_);
    }
    ImGui::SetCurrentContext(previous_ui == imgui_ ? nullptr : previous_ui);
    glfwMakeContextCurrent(previous_gl == window_ ? nullptr : previous_gl);
    glfwDestroyWindow(window_);
}

void Window::install_callbacks() {
    double x = 0, y = 0;
    glfwGetCursorPos(window_, &x, &y);
    pointer_at_ = ImVec2(float(x), float(y));
    glfwSetWindowFocusCallback(window_, [](GLFWwindow* w, int focused) {
        deliver(w, [&](Window* win) {
            // GLFW releases every key it holds down when the focus goes, and
            // those releases wait their turn in the queue; ImGui's own release
            // of all keys at its next frame could drop a press still waiting.
            if (focused) ImGui_ImplGlfw_WindowFocusCallback(w, focused);
            win->on_event_();
        });
    });
    glfwSetCursorEnterCallback(window_, [](GLFWwindow* w, int entered) {
        deliver(w, [&](Window* win) {
            win->pointer_inside_ = entered != 0;
            win->on_event_();
        });
    });
    glfwSetCursorPosCallback(window_, [](GLFWwindow* w, double x, double y) {
        deliver(w, [&](Window* win) {
            win->pointer_at_ = ImVec2(float(x), float(y));
            win->input_.push(InputEvent::move(win->pointer_at_));
            win->on_event_();
        });
    });
    glfwSetMouseButtonCallback(window_, [](GLFWwindow* w, int button, int action, int mods) {
        deliver(w, [&](Window* win) {
            if (action == GLFW_PRESS && win->glfw_frame_) win->glfw_frame_->pressed(button);
            if (auto at = x11::take_button_position(w, button, action == GLFW_PRESS)) win->pointer_at_ = *at;
            win->input_.push(InputEvent::button(button, action == GLFW_PRESS, win->pointer_at_, modifiers_of(mods)));
            win->on_event_();
        });
    });
    glfwSetScrollCallback(window_, [](GLFWwindow* w, double x, double y) {
        deliver(w, [&](Window* win) {
            win->input_.push(InputEvent::scroll(ImVec2(float(x), float(y))));
            win->on_event_();
        });
    });
    glfwSetKeyCallback(window_, [](GLFWwindow* w, int key, int scancode, int action, int mods) {
        deliver(w, [&](Window* win) {
            // A key let go while a kept window was hidden is still down to
            // GLFW, which gives its next press as a repeat: a key not held
            // here is pressed.
            if (action == GLFW_REPEAT && !win->held_keys_.contains(scancode)) action = GLFW_PRESS;
            key = win->key_meaning(key, scancode, action, mods);
            // ImGui repeats a held key itself, from how long it has been down.
            if (action != GLFW_REPEAT && key >= 0 && key < int(IM_ARRAYSIZE(ImGuiIO::KeysDown)))
                win->input_.push(InputEvent::key(key, action == GLFW_PRESS, modifiers_after(key, action, mods),
                                                 modifier_bit(key) != 0));
            win->on_event_();
        });
    });
    glfwSetCharCallback(window_, [](GLFWwindow* w, unsigned int c) {
        deliver(w, [&](Window* win) {
            win->input_.push(InputEvent::character(c));
            win->on_event_();
        });
    });
    glfwSetWindowSizeCallback(window_, [](GLFWwindow* w, int, int) {
        deliver(w, [](Window* win) {
            win->presenter_.invalidate();
            win->on_event_();
        });
    });
    // Uncovered or mapped: the server has lost what the window showed.
    glfwSetWindowRefreshCallback(window_, [](GLFWwindow* w) {
        deliver(w, [](Window* win) {
            win->presenter_.invalidate();
            win->on_event_();
        });
    });
    glfwSetWindowIconifyCallback(window_, [](GLFWwindow* w, int) {
        deliver(w, [](Window* win) { win->on_event_(); });
    });
    glfwSetWindowCloseCallback(window_, [](GLFWwindow* w) {
        glfwSetWindowShouldClose(w, GLFW_FALSE);  // the application decides
        deliver(w, [](Window* win) {
            win->close_requested = true;
            win->on_event_();
        });
    });
    glfwSetDropCallback(window_, [](GLFWwindow* w, int count, const char** paths) {
        deliver(w, [&](Window* win) {
            for (int i = 0; i < count; ++i) win->dropped.emplace_back(paths[i]);
            win->on_event_();
        });
    });
}

int Window::key_meaning(int key, int scancode, int action, int mods) {
    const int meant =
        shell::key_meaning(key, mods, x11::layout_key(scancode, action != GLFW_RELEASE, mods & GLFW_MOD_SHIFT));
    // A key lets go as what it went down as, even if the layout changed between.
    const auto held = held_keys_.find(scancode);
    if (action == GLFW_PRESS || held == held_keys_.end()) {
        if (action == GLFW_PRESS) held_keys_[scancode] = meant;
        return meant;
    }
    const int down_as = held->second;
    if (action == GLFW_RELEASE) held_keys_.erase(held);
    return down_as;
}

void Window::apply(const ViewportCommand& c) {
    using namespace command;
    if (!std::holds_alternative<RedrawInterval>(c)) pace_.touched();
    std::visit(
        [this](const auto& cmd) {
            using T = std::decay_t<decltype(cmd)>;
            if constexpr (std::is_same_v<T, InnerSize>) {
                glfwSetWindowSize(window_, std::max(1, whole_pixels(cmd.size.x, pixels_per_point_)),
                                  std::max(1, whole_pixels(cmd.size.y, pixels_per_point_)));
                stale_.geometry = true;
                options_.inner_size = cmd.size;
            } else if constexpr (std::is_same_v<T, MinInnerSize>) {
                set_min_size(window_, cmd.size, pixels_per_point_);
                options_.min_inner_size = cmd.size;
            } else if constexpr (std::is_same_v<T, OuterPosition>) {
                // GLFW places the client area (static gravity): the frame
                // goes around it, so the client is moved in by the frame.
                const x11::FrameExtents f = frame().value_or(x11::FrameExtents{});
                place_client(ImVec2(float(whole_pixels(cmd.position.x, pixels_per_point_) + f.left),
                                    float(whole_pixels(cmd.position.y, pixels_per_point_) + f.top)));
                options_.position = cmd.position;
            } else if constexpr (std::is_same_v<T, Decorations>) {
                if (cmd.on != options_.decorations && visible()) {
                    frame_settled_ = false;
                    frame_before_change_ = x11::frame_extents(window_);
                }
                glfwSetWindowAttrib(window_, GLFW_DECORATED, cmd.on ? GLFW_TRUE : GLFW_FALSE);
                options_.decorations = cmd.on;
            } else if constexpr (std::is_same_v<T, Resizable>) {
                glfwSetWindowAttrib(window_, GLFW_RESIZABLE, cmd.on ? GLFW_TRUE : GLFW_FALSE);
                options_.resizable = cmd.on;
            } else if constexpr (std::is_same_v<T, AlwaysOnTop>) {
                glfwSetWindowAttrib(window_, GLFW_FLOATING, cmd.on ? GLFW_TRUE : GLFW_FALSE);
                options_.always_on_top = cmd.on;
            } else if constexpr (std::is_same_v<T, Visible>) {
                if (cmd.on) show();
                else hide();
                if (!cmd.on && input_grabbed_) x11::release_input();  // X drops it with the window anyway
                if (!cmd.on) input_grabbed_ = false;
                if (!cmd.on) release_keyboard();
                options_.visible = cmd.on;
                show_after_first_frame = false;
            } else if constexpr (std::is_same_v<T, Focus>) {
                glfwFocusWindow(window_);
            } else if constexpr (std::is_same_v<T, ClickThrough>) {
                x11::set_click_through(window_, cmd.on);
                options_.click_through = cmd.on;
            } else if constexpr (std::is_same_v<T, Taskbar>) {
                x11::set_skip_taskbar(window_, !cmd.on);
                options_.taskbar = cmd.on;
            } else if constexpr (std::is_same_v<T, Title>) {
                glfwSetWindowTitle(window_, cmd.text.c_str());
                options_.title = cmd.text;
            } else if constexpr (std::is_same_v<T, RedrawInterval>) {
                options_.redraw_interval = cmd.every;
                pace_.set_interval(cmd.every);
            } else if constexpr (std::is_same_v<T, GrabInput>) {
                options_.grab_input = cmd.on;
                if (!cmd.on && input_grabbed_) x11::release_input();
                if (!cmd.on) input_grabbed_ = false;
            } else if constexpr (std::is_same_v<T, GrabKeyboard>) {
                options_.grab_keyboard = cmd.on;
                if (!cmd.on) release_keyboard();
            } else if constexpr (std::is_same_v<T, Close>) {
                close_requested = true;
            }
        },
        c);
}

void Window::set_icon(RgbaImage icon) {
    set_window_icon(window_, icon);
    options_.icon = std::move(icon);
}

void Window::update_options(const ViewportOptions& options) {
    for (const auto& change : option_changes(options_, options)) apply(change);
    options_ = options;
}

void Window::place_client(ImVec2 at) {
    glfwSetWindowPos(window_, int(at.x), int(at.y));
    stale_.geometry = true;
    placement_.client = at;
}

void Window::restore_placement(const Placement& placement) {
    placement_.frame[0] = placement.frame[0];
    placement_.frame[1] = placement.frame[1];
    if (placement.client) place_client(*placement.client);
}

void Window::show() {
    // Read anew: the window manager may have unmapped it since the events last read.
    stale_.mapping = true;
    if (visible()) return;
    presenter_.invalidate();
    x11::map_window(window_);
    // What GLFW's showing does after the map: the focus, when the window
    // takes it on showing.
    if (glfwGetWindowAttrib(window_, GLFW_FOCUS_ON_SHOW)) glfwFocusWindow(window_);
    stale_ |= x11::WindowChanges{true, true, false, false};
    frame_settled_ = true;
    // A window manager may place a window anew each time it maps it, and
    // until it has mapped it the window's position is not yet its own.
    if (placement_.client) placing_frames_ = kPlacingFrames;
}

void Window::hide() {
    stale_.geometry = true;  // where it is now, not as the events last read said
    track_placement();       // the place to come back to
    glfwHideWindow(window_);
    // A recording's first grab comes from another connection: the window
    // must be gone from the screen by then, not merely asked to go.
    x11::finish_requests();
    stale_ |= x11::WindowChanges{true, true, false, false};
    placing_frames_ = 0;
}

void Window::track_placement() {
    if (destroyed() || !visible()) return;
    const ImVec2 at = facts().position;
    if (placing_frames_ > 0) {
        // Shown again: put back where it was kept, once the window manager
        // has placed it, and read as there until it is.
        const ImVec2 wanted = *placement_.client;
        if (at.x == wanted.x && at.y == wanted.y) placing_frames_ = 0;
        else if (placing_frames_-- == kPlacingFrames) place_client(wanted);
        if (placing_frames_ > 0) return;
    }
    placement_.client = at;
    const auto measured = x11::frame_extents(window_);
    if (!frame_settled_ && measured != frame_before_change_) frame_settled_ = true;
    if (frame_settled_ && measured) placement_.frame[options_.decorations] = measured;
}

std::optional<x11::FrameExtents> Window::frame() const {
    if (frame_settled_ && visible())
        if (auto measured = x11::frame_extents(window_)) return measured;
    return placement_.frame[options_.decorations];
}

void Window::begin_frame(const ImGuiStyle& style, ImFont* default_font) {
    ImGui::SetCurrentContext(imgui_);
    ImGui::GetStyle() = style;
    ImGui::GetIO().FontDefault = default_font;
    // The frame's share of the queued input (see InputQueue). The pointer
    // goes over the back end's own reading, and only when the frame took a
    // click or events still wait: otherwise that reading is the same, and the
    // back end also knows when the pointer has left the window.
    const FrameInput input = input_.take_frame();
    give_keys(input, ImGui::GetIO());
    type_pasted_text(ImGui::GetIO());
    ImGui_ImplOpenGL3_NewFrame();
    glfw_frame_->start(sight());
    if (input.clicked || !input_.empty()) give_pointer(input, ImGui::GetIO());
    if (!input_.empty()) on_event_();  // the events that wait get frames of their own
    glfw_frame_->show_cursor(named_cursor_);
    io_to_points(ImGui::GetIO(), pixels_per_point_ * zoom_);
    detail::remember_exact_pointer(ImGui::GetIO());
    ImGui::NewFrame();
    has_frame_ = true;
    drawn_this_frame = true;
    dropped_for_frame.swap(dropped);
    dropped.clear();
}

void Window::type_pasted_text(ImGuiIO& io) {
    TextPaste* paste = current_text_paste();
    if (!paste) return;
    // The toolkit takes no typing in a frame with Ctrl held (Ctrl+V may still be).
    const std::string text = paste->take(id_, ImGui::GetActiveID(), !io.KeyCtrl || io.KeyAlt);
    if (!text.empty()) io.AddInputCharactersUTF8(text.c_str());
}

void Window::end_frame() {
    named_cursor_ = take_named_pointer_shape();
    ImGui::Render();
    has_frame_ = false;
}

bool Window::redraw_due(RedrawPace::Clock::time_point now) const { return pace_.due(now); }

void Window::render(RedrawPace::Clock::time_point now) {
    pace_.drawn(now);
    ++frames_drawn_;
    glfwMakeContextCurrent(window_);
    ImGui::SetCurrentContext(imgui_);
    const Facts& now_seen = facts();
    if (presenter_.present(window_, ImGui::GetDrawData(), ImGui::GetStyle().Colors[ImGuiCol_WindowBg],
                           now_seen.width, now_seen.height))
        on_event_();
}

const ImDrawData* Window::draw_data() const {
    if (!imgui_) return nullptr;
    ImGuiContext* previous = ImGui::GetCurrentContext();
    ImGui::SetCurrentContext(imgui_);
    const ImDrawData* data = ImGui::GetDrawData();
    ImGui::SetCurrentContext(previous);
    return data;
}

void Window::use_atlas(ImFontAtlas* atlas) {
    if (!imgui_) return;
    ImGuiContext* previous = ImGui::GetCurrentContext();
    ImGui::SetCurrentContext(imgui_);
    ImGui::GetIO().Fonts = atlas;
    ImGui::SetCurrentContext(previous);
}

void Window::park() {
    if (parked_) return;
    apply(command::Visible{false});
    parked_ = true;
    input_ = InputQueue{};
    held_keys_.clear();
    if (!imgui_) return;
    ImGuiContext* previous = ImGui::GetCurrentContext();
    ImGui::SetCurrentContext(imgui_);
    ImGuiIO& io = ImGui::GetIO();
    std::fill(std::begin(io.KeysDown), std::end(io.KeysDown), false);
    std::fill(std::begin(io.MouseDown), std::end(io.MouseDown), false);
    io.KeyCtrl = io.KeyShift = io.KeyAlt = io.KeySuper = false;
    io.ClearInputCharacters();
    ImGui::SetCurrentContext(previous);
}

void Window::unpark(const ViewportOptions& options) {
    parked_ = false;
    // Mapped after this frame has drawn the new content, never before.
    options_.visible = options.visible;
    show_after_first_frame = options.visible;
}

void Window::make_buffers() {
    GLFWwindow* previous = glfwGetCurrentContext();
    glfwMakeContextCurrent(window_);
    int width = 0, height = 0;
    glfwGetFramebufferSize(window_, &width, &height);
    glViewport(0, 0, width, height);
    glClear(GL_COLOR_BUFFER_BIT);
    glFinish();
    glfwMakeContextCurrent(previous);
}

void Window::keep_input_grab() {
    if (options_.grab_input && !input_grabbed_ && visible()) input_grabbed_ = x11::grab_input(window_);
    keep_keyboard_grab();
}

void Window::keep_keyboard_grab() {
    // Only while the user works in the window: keys typed into another
    // window must reach it.
    const bool wanted = options_.grab_keyboard && !input_grabbed_ && visible() && facts().focused;
    if (!wanted) {
        release_keyboard();
    } else if (!keyboard_grabbed_) {
        keyboard_grabbed_ = x11::grab_keyboard(window_);
    }
}

void Window::release_keyboard() {
    // The full input grab holds the keyboard too; it is let go with that one.
    if (keyboard_grabbed_ && !input_grabbed_) x11::release_keyboard();
    keyboard_grabbed_ = false;
}

bool Window::visible() const { return !destroyed() && facts().visible; }

const Window::Facts& Window::facts() const {
    stale_ |= x11::take_changes(window_);
    // Nothing may be asked of a window another client destroyed.
    if (destroyed()) return facts_;
    if (stale_.mapping) facts_.visible = glfwGetWindowAttrib(window_, GLFW_VISIBLE) != 0;
    if (stale_.geometry) {
        int x = 0, y = 0;
        glfwGetWindowPos(window_, &x, &y);
        facts_.position = ImVec2(float(x), float(y));
        glfwGetWindowSize(window_, &facts_.width, &facts_.height);
    }
    if (stale_.focus) facts_.focused = glfwGetWindowAttrib(window_, GLFW_FOCUSED) != 0;
    if (stale_.state) facts_.iconified = glfwGetWindowAttrib(window_, GLFW_ICONIFIED) != 0;
    stale_ = {};
    return facts_;
}

WindowSight Window::sight() const {
    const Facts& now_seen = facts();
    WindowSight sight{now_seen.width, now_seen.height, now_seen.focused, pointer_inside_, std::nullopt};
    if (sight.pointer_inside || sight.focused) sight.pointer = x11::pointer_position(window_);
    return sight;
}

bool Window::destroyed() const { return x11::destroyed(window_); }

namespace {

struct MonitorArea {
    int x = 0, y = 0, width = 0, height = 0;  // in pixels
};

// The monitors as last read. Each reading asks the server four times a
// monitor, so they are read again only once the server said they changed.
const std::vector<MonitorArea>& monitor_areas() {
    static std::vector<MonitorArea> areas;
    const bool changed = x11::take_monitor_change();
    if (!std::exchange(monitor_list_changed, false) && !changed) return areas;
    areas.clear();
    int count = 0;
    GLFWmonitor** monitors = glfwGetMonitors(&count);
    for (int i = 0; i < count; ++i) {
        MonitorArea area;
        glfwGetMonitorPos(monitors[i], &area.x, &area.y);
        const GLFWvidmode* mode = glfwGetVideoMode(monitors[i]);
        if (!mode) continue;
        area.width = mode->width;
        area.height = mode->height;
        areas.push_back(area);
    }
    return areas;
}

// In pixels.
std::optional<ImVec2> monitor_size_at(int x, int y) {
    for (const MonitorArea& m : monitor_areas()) {
        if (x >= m.x && y >= m.y && x < m.x + m.width && y < m.y + m.height)
            return ImVec2(float(m.width), float(m.height));
    }
    return std::nullopt;
}

}  // namespace

ViewportInfo Window::info() const {
    ViewportInfo info;
    const Facts& now_seen = facts();
    const int w = now_seen.width, h = now_seen.height;
    int x = int(now_seen.position.x), y = int(now_seen.position.y);
    info.visible = visible();
    // A hidden window is where it will be shown again, which the window
    // manager may not have left it at; one just shown is where it is put back.
    if ((!info.visible || placing_frames_ > 0) && placement_.client) {
        x = int(placement_.client->x);
        y = int(placement_.client->y);
    }
    // Not GLFW's frame size: for a hidden window it asks the window manager
    // and waits for the answer.
    const x11::FrameExtents f = frame().value_or(x11::FrameExtents{});
    const float ppp = pixels_per_point_;
    info.inner_position = to_points(ImVec2(float(x), float(y)), ppp);
    info.inner_size = to_points(ImVec2(float(w), float(h)), ppp);
    info.outer_position = to_points(ImVec2(float(x - f.left), float(y - f.top)), ppp);
    info.outer_size = to_points(ImVec2(float(w + f.left + f.right), float(h + f.top + f.bottom)), ppp);
    info.focused = now_seen.focused;
    info.minimized = now_seen.iconified;
    info.close_requested = close_requested;
    info.scale = ppp;
    if (auto monitor = monitor_size_at(x + w / 2, y + h / 2)) info.monitor_size = to_points(*monitor, ppp);
    info.native_id = x11::native_id(window_);
    info.frames_drawn = frames_drawn_;
    return info;
}

}  // namespace kivo::shell
