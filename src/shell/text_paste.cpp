/*
 * ask() starts a read and remembers the field, the read's callback fills the shared Arrival and
 * requests a repaint, and take() collects the text in a later frame. asker_ and arrival_ are set
 * and cleared together, so a set asker_ means a read not yet collected.
 */
#include "shell/text_paste.hpp"

namespace kivo::shell {

namespace {

TextPaste* current = nullptr;

}  // namespace

TextPaste* current_text_paste() { return current; }
void set_current_text_paste(TextPaste* paste) { current = paste; }

TextPaste::TextPaste(ReadClipboardText read, Context context) : read_(std::move(read)), context_(std::move(context)) {}

void TextPaste::ask(ViewportId window, ImGuiID field) {
    if (!read_) return;
    const bool reading = asker_.has_value();
    asker_ = std::pair(window, field);
    // One read at a time: a field that asks while one is under way gets its text.
    if (reading) return;
    arrival_ = std::make_shared<Arrival>();
    // The callback holds its own share of the Arrival and a copy of the context, so it does not
    // depend on this object still existing.
    read_([arrival = arrival_, context = context_](std::optional<std::string> text) {
        {
            std::lock_guard lock(arrival->lock);
            arrival->text = std::move(text);
            arrival->came = true;
        }
        context.request_repaint();
    });
}

std::string TextPaste::take(ViewportId window, ImGuiID active, bool typing_taken) {
    if (!asker_ || asker_->first != window) return {};
    std::optional<std::string> text;
    {
        std::lock_guard lock(arrival_->lock);
        if (!arrival_->came) return {};
        if (asker_->second == active && !typing_taken) return {};  // kept until Ctrl is let go
        // The text is moved out under the lock, and arrival_ is reset only after the lock is
        // released, since that may destroy the mutex.
        text = std::move(arrival_->text);
    }
    const bool same_field = asker_->second == active;
    asker_.reset();
    arrival_.reset();
    if (!same_field || !text) return {};
    return std::move(*text);
}

}  // namespace kivo::shell
