// The frame loop: sleep until a repaint is due or an event arrives, then run
// the application's logic and UI passes and draw every visible window.

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <future>
#include <memory>
#include <mutex>
#include <thread>
#include <unordered_map>
#include <utility>

#include <GLFW/glfw3.h>
#include <sys/resource.h>
#include <unistd.h>

#include "core/log.hpp"
#include "core/thread.hpp"
#include "shell/app.hpp"
#include "shell/context_state.hpp"
#include "shell/font_texture.hpp"
#include "shell/gl_textures.hpp"
#include "shell/glfw_error.hpp"
#include "shell/loop_wake.hpp"
#include "shell/scale.hpp"
#include "shell/text_paste.hpp"
#include "shell/window.hpp"
#include "shell/window_system_end.hpp"
#include "shell/x11_window.hpp"
#include "shell/zoom.hpp"

namespace kivo::shell {

namespace {

auto logger() { return log::target("kivo::shell"); }

// How far behind the UI thread the fonts built after the first frame run.
constexpr int kAsideFontsNice = 10;

// The tests' stand-in for a busy machine: KIVO_FRAME_DELAY_MS makes every
// frame take that much longer.
std::chrono::milliseconds frame_delay() {
    const char* text = std::getenv("KIVO_FRAME_DELAY_MS");
    const long ms = text ? std::strtol(text, nullptr, 10) : 0;
    return std::chrono::milliseconds(std::clamp(ms, 0L, 10000L));
}

class Host final : public ViewportHost {
public:
    Host(Gui& gui, std::shared_future<float> pixels_per_point, std::function<void()> on_event)
        : gui_(gui), pixels_per_point_(std::move(pixels_per_point)), on_event_(std::move(on_event)) {}

    // The OS window and its OpenGL context; its ImGui side starts once the
    // fonts are built (start_main_imgui).
    Result<void> open_main(const ViewportOptions& options) {
        auto window = Window::create(kMainViewport, options, nullptr, nullptr, pixels_per_point_.get(), on_event_);
        if (!window) return fail(window.error());
        main_ = std::move(*window);
        return {};
    }
    Result<void> start_main_imgui() { return main_->start_imgui(gui_.fonts().atlas()); }
    // Every window draws with the shell's atlas from now on (it was replaced).
    void point_at_atlas() {
        main_->use_atlas(gui_.fonts().atlas());
        for (auto& [id, window] : extras_) window->use_atlas(gui_.fonts().atlas());
    }
    Window& main() { return *main_; }
    // Waits until the desktop's scale is known.
    float pixels_per_point() const { return pixels_per_point_.get(); }

    void show(ViewportId id, const ViewportOptions& options, const std::function<void()>& draw) override {
        Window* window = find(id);
        if (!window) {
            auto made =
                Window::create(id, options, main_.get(), gui_.fonts().atlas(), pixels_per_point_.get(), on_event_);
            if (!made) {
                logger()->warn("could not open a window: {}", made.error().full());
                return;
            }
            window = made->get();
            // A window shown again comes back where the last one was left.
            if (auto kept = placements_.find(id); kept != placements_.end() && !options.position)
                window->restore_placement(kept->second);
            extras_.emplace(id, std::move(*made));
        } else {
            if (window->parked()) window->unpark(options);
            window->update_options(options);
        }
        ImGuiContext* outer = ImGui::GetCurrentContext();
        window->set_zoom(gui_.zoom());
        window->begin_frame(gui_.style(), gui_.fonts().default_font());
        draw();
        window->end_frame();
        ImGui::SetCurrentContext(outer);
    }

    void prepare(ViewportId id, const ViewportOptions& options) override {
        if (!options.kept || find(id)) return;
        ViewportOptions hidden = options;
        hidden.visible = false;
        auto made = Window::create(id, hidden, main_.get(), gui_.fonts().atlas(), pixels_per_point_.get(), on_event_);
        if (!made) {
            logger()->warn("could not open a window: {}", made.error().full());
            return;
        }
        (*made)->make_buffers();
        (*made)->park();
        extras_.emplace(id, std::move(*made));
    }

    void command(ViewportId id, ViewportCommand command) override {
        if (Window* window = find(id)) window->apply(command);
    }

    std::optional<ViewportInfo> info(ViewportId id) const override {
        const Window* window = find(id);
        return window ? std::optional(window->info()) : std::nullopt;
    }

    void cancel_close(ViewportId id) override {
        if (Window* window = find(id)) window->close_requested = false;
    }

    std::vector<std::filesystem::path> dropped_files(ViewportId id) const override {
        const Window* window = find(id);
        return window ? window->dropped_for_frame : std::vector<std::filesystem::path>{};
    }

    void start_frame() {
        main_->drawn_this_frame = false;
        for (auto& [id, window] : extras_) window->drawn_this_frame = false;
    }

    // Viewports the application did not show this frame are closed, or
    // hidden when they are kept.
    void close_unshown() {
        std::erase_if(extras_, [this](const auto& entry) {
            if (entry.second->drawn_this_frame) return false;
            if (entry.second->kept()) {
                entry.second->park();
                return false;
            }
            placements_[entry.first] = entry.second->placement();
            return true;
        });
    }

    // Windows another client destroyed. The main window is built again,
    // hidden, asking to be closed, as if the user had closed it; the other
    // windows are dropped and built again when next shown. False when the
    // main window could not be built again.
    bool replace_destroyed() {
        std::erase_if(extras_, [this](auto& entry) {
            if (!entry.second->destroyed()) return false;
            entry.second->release_in(main_->handle());
            placements_[entry.first] = entry.second->placement();
            return true;
        });
        if (!main_->destroyed()) return true;
        logger()->warn("the main window was destroyed by another program; it is built again");
        // Binding a context to a lost drawable reads its size from the server,
        // which no longer answers: no context is current until the new one.
        glfwMakeContextCurrent(nullptr);
        extras_.clear();  // they share the lost window's OpenGL objects
        auto rebuilt = Window::rebuild(*main_, gui_.fonts().atlas());
        if (!rebuilt) {
            logger()->error("could not build the main window again: {}", rebuilt.error().full());
            return false;
        }
        main_ = std::move(*rebuilt);  // the lost one is released in the new one's context
        on_event_();
        return true;
    }

    // `fonts_ready`: the frame was drawn without stand-in fonts; a window
    // is first shown with such a frame only.
    // `now`: when the frame started.
    void render(bool fonts_ready, std::chrono::steady_clock::time_point now) {
        for (auto& [id, window] : extras_) render(*window, fonts_ready, now);
        render(*main_, fonts_ready, now);
        glfwMakeContextCurrent(main_->handle());
    }

    void close_all() {
        extras_.clear();
        main_.reset();
    }

private:
    void render(Window& window, bool fonts_ready, std::chrono::steady_clock::time_point now) {
        if (window.drawn_this_frame && window.show_after_first_frame && fonts_ready &&
            !(gui_.fonts().reduced() && shows_missing_glyph(window)))
            window.apply(command::Visible{true});
        window.keep_input_grab();
        window.track_placement();
        if (window.visible() && window.redraw_due(now)) window.render(now);
    }

    bool shows_missing_glyph(const Window& window) const {
        const ImDrawData* data = window.draw_data();
        return data && gui_.fonts().shows_missing_glyph(*data);
    }

    Window* find(ViewportId id) const {
        if (id == kMainViewport) return main_.get();
        auto it = extras_.find(id);
        return it == extras_.end() ? nullptr : it->second.get();
    }

    Gui& gui_;
    std::shared_future<float> pixels_per_point_;  // the desktop's, for every window
    std::function<void()> on_event_;
    std::unique_ptr<Window> main_;
    std::unordered_map<ViewportId, std::unique_ptr<Window>> extras_;
    std::unordered_map<ViewportId, Window::Placement> placements_;  // of closed windows
};

class FrameLoop {
public:
    FrameLoop(const RunOptions& options, const LoopWake& wake)
        : options_(options),
          wake_(wake),
          state_(options.context.state()),
          textures_(std::make_shared<GlTextures>()),
          gui_(options.context, textures_),
          host_(gui_, pixels_per_point_.get_future().share(), [this] {
              // One more frame after the one the event causes: ImGui
              // settles hover and layout a frame late.
              extra_frames_ = 1;
              gui_.request_repaint();
          }),
          text_paste_(options.read_clipboard_text, options.context) {
        set_current_text_paste(&text_paste_);
    }

    ~FrameLoop() {
        set_current_text_paste(nullptr);
        set_pixels_per_point(1.0f);  // a worker still waiting for it ends
        (void)finish_fonts();
        (void)finish_icon();
        if (aside_worker_.joinable()) (void)aside_worker_.join();
        if (retire_worker_.joinable()) (void)retire_worker_.join();
    }

    // Registers the application's fonts and builds the atlas on a worker,
    // beside the window system's start and the main window's opening, at the
    // desktop's scale.
    void start_fonts() {
        // The desktop's scale is read before the worker starts: its X
        // connection and the window system's, opened next on this thread,
        // would otherwise both be first to fill libXau's unguarded file-name
        // buffer, and one of them writes into memory the other has freed.
        if (options_.desktop_scale) set_pixels_per_point(options_.desktop_scale());
        fonts_worker_ = spawn("fonts", [this]() -> Result<void> {
            Fonts& fonts = gui_.fonts();
            if (options_.prepare_fonts) options_.prepare_fonts(fonts);
            fonts.set_pixels_per_point(host_.pixels_per_point());
            if (!options_.first_frame_fonts.empty()) return fonts.build_first(options_.first_frame_fonts);
            if (auto built = fonts.build_if_needed(); !built) return fail(built.error());
            return {};
        });
    }

    // The rest of the fonts, built once the first frame is on its way, and
    // every font again after a zoom step. An atlas set aside before is done
    // by now (it was taken in or dropped), so its worker is at its end.
    void start_aside_fonts() {
        if (!gui_.fonts().claim_aside()) return;
        if (aside_worker_.joinable()) (void)aside_worker_.join();
        aside_worker_ = spawn("fonts", [this] {
            // Behind the frames (a first capture may come meanwhile) on a busy machine.
            ::setpriority(PRIO_PROCESS, ::gettid(), kAsideFontsNice);
            if (!gui_.fonts().build_aside()) logger()->error("could not build the font atlas");
            gui_.request_repaint();
        });
    }

    // Puts the atlas built aside in use between two frames; the atlas it
    // replaces is let go of on a worker.
    void take_aside_fonts() {
        Fonts& fonts = gui_.fonts();
        if (!fonts.take_aside()) return;
        font_texture_.upload(*fonts.atlas());
        host_.point_at_atlas();
        if (std::unique_ptr<ImFontAtlas> retired = fonts.take_retired()) {
            if (retire_worker_.joinable()) (void)retire_worker_.join();
            retire_worker_ = spawn("fonts", [retired = std::shared_ptr<ImFontAtlas>(std::move(retired))]() mutable {
                retired.reset();
            });
        }
    }

    // The icon is drawn beside the window's opening too.
    void start_icon() {
        if (options_.main_window_icon) icon_worker_ = spawn("icon", options_.main_window_icon);
    }

    // The drawn icon; none when there was none to draw or its drawing failed.
    std::optional<RgbaImage> finish_icon() {
        if (!icon_worker_.joinable()) return std::nullopt;
        auto icon = icon_worker_.join();
        if (!icon) {
            logger()->warn("the window icon: {}", icon.error().full());
            return std::nullopt;
        }
        return std::move(*icon);
    }

    // The window system's reading, when the application reads none itself.
    void window_system_started() {
        if (!options_.desktop_scale) set_pixels_per_point(desktop_pixels_per_point());
    }

    // Once, from whichever thread comes first; later calls change nothing.
    void set_pixels_per_point(float pixels_per_point) {
        std::call_once(pixels_per_point_set_,
                       [&] { pixels_per_point_.set_value(pixels_per_point_from(pixels_per_point)); });
    }

    Result<void> finish_fonts() {
        if (!fonts_worker_.joinable()) return {};
        auto joined = fonts_worker_.join();
        if (!joined) return fail(joined.error());
        return std::move(*joined);
    }

    Result<void> run(const AppCreator& create_app) {
        if (auto opened = host_.open_main(options_.main_window); !opened) return opened;
        if (auto icon = finish_icon()) host_.main().set_icon(std::move(*icon));
        if (auto built = finish_fonts(); !built) return built;
        if (auto started = host_.start_main_imgui(); !started) return started;
        Window& main = host_.main();
        glfwMakeContextCurrent(main.handle());
        font_texture_.upload(*gui_.fonts().atlas());
        gui_.attach(&host_);

        ImGui::SetCurrentContext(main.imgui());
        std::unique_ptr<App> app = create_app(gui_);
        gui_.request_repaint();

        while (!state_->quit_requested()) {
            const bool due = wait_for_frame();
            if (!host_.replace_destroyed()) break;
            if (!due) continue;
            frame(*app);
            if (host_.main().close_requested) break;
        }

        ImGui::SetCurrentContext(host_.main().imgui());
        if (!host_.main().destroyed()) glfwMakeContextCurrent(host_.main().handle());
        app->on_exit(gui_);
        app.reset();
        gui_.attach(nullptr);
        gui_.store().clear();
        textures_->free_all();
        font_texture_.destroy();
        host_.close_all();
        return {};
    }

private:
    // Sleeps until something is due; true when a frame should run now.
    bool wait_for_frame() {
        using Clock = detail::ContextState::Clock;
        // Before the schedule is read: a request from another thread after
        // this ends the sleep below, however soon it comes.
        wake_.take();
        const auto wait = extra_frames_ > 0 ? std::optional(Clock::duration::zero())
                                            : state_->time_until_repaint(Clock::now());
        // None: nothing is due, and only an event or a wake ends the sleep.
        if ((!wait || *wait > Clock::duration::zero()) && !x11::events_waiting())
            (void)wake_.sleep(x11::connection(), wait);
        glfwPollEvents();
        // The frame an event asks for comes first; the extra one follows it.
        if (state_->take_due_repaint(Clock::now())) return true;
        if (extra_frames_ > 0) {
            --extra_frames_;
            return true;
        }
        return false;
    }

    void frame(App& app) {
        const auto started = std::chrono::steady_clock::now();
        Window& main = host_.main();
        glfwMakeContextCurrent(main.handle());
        textures_->free_dropped();
        take_aside_fonts();
        build_fonts(main);

        gui_.set_time(glfwGetTime());
        host_.start_frame();
        apply_zoom();
        main.begin_frame(gui_.style(), gui_.fonts().default_font());
        gui_.set_current_viewport(kMainViewport);
        take_zoom_keys();
        app.logic(gui_);
        app.ui(gui_);
        ImGui::SetCurrentContext(main.imgui());
        main.end_frame();
        host_.close_unshown();
        // Text drawn with a stand-in font is not shown in a new window: the
        // fonts are built and the frame drawn again at once (fonts being
        // built aside wake the loop themselves when they are done).
        const bool fonts_ready = !gui_.fonts().pending();
        if (gui_.fonts().rebuild_due()) extra_frames_ = std::max(extra_frames_, 1);
        host_.render(fonts_ready, started);
        start_aside_fonts();
        if (frame_delay_ > std::chrono::milliseconds::zero()) std::this_thread::sleep_for(frame_delay_);
    }

    // While the main window is on screen, a font asked for is built on a
    // worker (start_aside_fonts()) and taken in a later frame; before it is
    // shown, it is shown first with the fonts it draws.
    void build_fonts(const Window& main) {
        if (main.visible() && gui_.fonts().set_aside_rebuild()) return;
        if (auto built = gui_.fonts().build_if_needed(); !built) {
            logger()->error("{}", built.error().full());
        } else if (*built) {
            font_texture_.upload(*gui_.fonts().atlas());
        }
    }

    // The zoom of the frame about to start: the main window draws at it, and
    // the fonts are built again at the new scale on a worker.
    void apply_zoom() {
        host_.main().set_zoom(gui_.zoom());
        gui_.fonts().rescale(host_.pixels_per_point() * gui_.zoom());
    }

    // The zoom keys act from the next frame on, before the application sees them.
    void take_zoom_keys() {
        if (!gui_.keyboard_zoom()) return;
        if (const ZoomKey key = take_zoom_key(); key != ZoomKey::None) gui_.set_zoom(zoom_after(gui_.zoom(), key));
    }

    const RunOptions& options_;
    const LoopWake& wake_;
    // Before the host, which holds its future.
    std::promise<float> pixels_per_point_;
    std::once_flag pixels_per_point_set_;
    std::shared_ptr<detail::ContextState> state_;
    std::shared_ptr<GlTextures> textures_;
    FontTexture font_texture_;
    Gui gui_;
    Host host_;
    int extra_frames_ = 0;
    const std::chrono::milliseconds frame_delay_ = frame_delay();
    JoinHandle<Result<void>> fonts_worker_;
    JoinHandle<RgbaImage> icon_worker_;
    JoinHandle<void> aside_worker_;
    JoinHandle<void> retire_worker_;
    TextPaste text_paste_;
};

}  // namespace

Result<void> run(RunOptions options, const AppCreator& create_app) {
    install_glfw_error_callback();
    auto state = options.context.state();
    auto wake = LoopWake::create();
    if (!wake) return fail(wake.error());
    Result<void> result;
    bool started = false;
    {
        FrameLoop loop(options, *wake);
        loop.start_fonts();
        loop.start_icon();
        started = glfwInit();
        if (!started) {
            result = fail("could not start the window system: {}", last_glfw_error());
        } else {
            loop.window_system_started();
            state->set_waker([&wake = *wake] { wake.wake(); });
            if (options.window_system_started) options.window_system_started();
            result = loop.run(create_app);
        }
    }
    if (!started) return result;
    state->set_waker(nullptr);
    end_window_system();
    return result;
}

}  // namespace kivo::shell
