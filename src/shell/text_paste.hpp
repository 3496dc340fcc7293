#pragma once
// A paste into a text field. ImGui asks for the clipboard's text in the frame
// Ctrl+V is pressed, and gets none then: the text is read off the UI thread
// (the clipboard's owner is another program that may answer late or never)
// and typed into the field once it has arrived, if that field still has the
// keyboard. Internal to the shell.

#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <utility>

#include <imgui.h>

#include "shell/app.hpp"
#include "shell/context.hpp"
#include "shell/viewport.hpp"

namespace kivo::shell {

class TextPaste {
public:
    TextPaste(ReadClipboardText read, Context context);

    // The field `field` of `window` asks for the clipboard's text.
    void ask(ViewportId window, ImGuiID field);
    // What to type into `window` this frame (UTF-8): the text, once it has
    // arrived, when the field that asked for it is `active` and the toolkit
    // takes typing (`typing_taken`: no Ctrl held); otherwise nothing, and a
    // text for a field that lost the keyboard is dropped.
    std::string take(ViewportId window, ImGuiID active, bool typing_taken);

private:
    struct Arrival {
        std::mutex lock;
        bool came = false;
        std::optional<std::string> text;
    };

    ReadClipboardText read_;
    Context context_;
    std::optional<std::pair<ViewportId, ImGuiID>> asker_;
    std::shared_ptr<Arrival> arrival_;
};

// The paste of the frame loop that runs, for the windows' ImGui contexts
// (none: text fields paste nothing).
TextPaste* current_text_paste();
void set_current_text_paste(TextPaste* paste);

}  // namespace kivo::shell
