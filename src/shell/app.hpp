#pragma once
// The application interface and the shell's entry point.

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "core/error.hpp"
#include "shell/context.hpp"
#include "shell/gui.hpp"
#include "shell/viewport.hpp"

namespace kivo::shell {

// What the frame loop drives, on the main thread: every frame `logic` then
// `ui`, with the main window's ImGui context current; `on_exit` once when
// the loop ends (before the application object is dropped).
class App {
public:
    virtual ~App() = default;
    virtual void logic(Gui&) {}
    virtual void ui(Gui& gui) = 0;
    virtual void on_exit(Gui&) {}
};

// Called once, after the main window exists and before the first frame.
using AppCreator = std::function<std::unique_ptr<App>(Gui&)>;

// Starts a read of the clipboard's text; `arrived` hears it once, from any
// thread (none: no text).
using ReadClipboardText = std::function<void(std::function<void(std::optional<std::string>)> arrived)>;

struct RunOptions {
    ViewportOptions main_window;
    // The handle other threads already hold; the loop wakes for its requests.
    Context context;
    // Registers the application's fonts. It runs on a worker while the window
    // system starts and the main window opens, and the atlas is built there
    // too, so that the first frame finds its fonts ready.
    std::function<void(Fonts&)> prepare_fonts;
    // The (family, size) pairs the first frame draws with. When given, the
    // atlas built before the first frame holds these alone, with the
    // characters of Latin-1 and the icons, and everything prepare_fonts()
    // asked for follows from a worker after the first frame. A window is
    // not shown with a frame that drew a character the first atlas lacks.
    std::vector<std::pair<std::string, float>> first_frame_fonts;
    // Reads the desktop's scale (pixels per point) on that worker, first, so
    // that the atlas is built at it from the start; it must not need the
    // window system's own connection. None: the window system's reading, once
    // it is up, which the atlas then waits for.
    std::function<float()> desktop_scale;
    // Runs on the UI thread once the window system is up, before any window
    // opens: what makes its own connection to the display starts here, so
    // that it cannot meet the shell's connection half made.
    std::function<void()> window_system_started;
    // Draws the main window's icon, on a worker beside the window system's
    // start and the window's opening; the icon is set before the window is
    // first shown.
    std::function<RgbaImage()> main_window_icon;
    // Reads the clipboard's text for a paste into a text field, off the UI
    // thread: the clipboard's owner is another program that may answer late
    // or never. None: text fields paste nothing.
    ReadClipboardText read_clipboard_text;
};

// Opens the main window and runs the frame loop until the main window closes
// or Context::request_quit(). Fails when the window system or OpenGL cannot
// start; the error's text says which.
Result<void> run(RunOptions options, const AppCreator& create_app);

}  // namespace kivo::shell
