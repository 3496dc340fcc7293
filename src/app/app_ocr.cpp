// Grab text: the recognition handed to the OCR worker, its one result taken
// here, the clipboard, the notice and the "Recognized text" window.

#include <string_view>

#include "app/app.hpp"

namespace kivo::app {

namespace {

bool blank(std::string_view text) { return text.find_first_not_of(" \t\r\n\f\v") == std::string_view::npos; }

}  // namespace

void App::start_ocr(RgbaImage picture) {
    auto [sender, receiver] = channel<ocr::OcrResult>();
    // A recognition still running loses its receiver: its result is dropped.
    ocr_rx = std::move(receiver);
    services.start_ocr(ocr::OcrJob{std::move(picture), std::move(sender), context_.waker()});
    set_status("Recognizing text…");
}

void App::copy_ocr_text() {
    // Only what really happened: success only when the clipboard took the text.
    if (auto copied = services.copy_text(*ocr_window_state.text); copied) set_status("Text copied to clipboard");
    else set_error("Copy failed: " + copied.error().full());
}

void App::take_ocr_result() {
    if (!ocr_rx.valid()) return;
    auto message = ocr_rx.try_recv();
    if (!message) {
        if (message.error() == TryRecvError::Disconnected) ocr_rx = Receiver<ocr::OcrResult>();
        return;
    }
    ocr_rx = Receiver<ocr::OcrResult>();
    if (!*message) {
        set_error(message->error().full());
        return;
    }
    if (blank(**message)) {
        set_error("No text found");
        return;
    }
    ocr_window_state.text = std::move(**message);
    copy_ocr_text();
}

void App::ocr_window(shell::Gui& gui) {
    const OcrFrame frame = app::ocr_window(gui, ocr_window_state);
    if (frame.copy) copy_ocr_text();
    if (frame.close) ocr_window_state.text.reset();
}

}  // namespace kivo::app
