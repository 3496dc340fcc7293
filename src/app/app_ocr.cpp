// Grab text: the recognition handed to the OCR worker, its one result taken
// here, the clipboard, the notice and the "Recognized text" window.

#include <algorithm>

#include <imgui.h>
#include <imgui_stdlib.h>

#include "app/app.hpp"
#include "core/log.hpp"
#include "theme/widgets.hpp"

namespace kivo::app {

namespace {

constexpr const char* kCopyIcon = "\xee\x85\x8d";  // U+E14D
constexpr float kWindowWidth = 540;
constexpr float kTextMaxHeight = 360;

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
    if (auto copied = services.copy_text(*ocr_text); copied) set_status("Text copied to clipboard");
    else set_status("Copy failed: " + copied.error().full());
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
        set_status(message->error().full());
        return;
    }
    if (blank(**message)) {
        set_status("No text found");
        return;
    }
    ocr_text = std::move(**message);
    copy_ocr_text();
}

void App::ocr_window(shell::Gui& gui) {
    if (!ocr_text) return;
    bool open = true;
    ImGui::SetNextWindowSize(ImVec2(kWindowWidth, 0), ImGuiCond_FirstUseEver);
    // The title keeps the window font: a font pushed around Begin draws its
    // title with an atlas the window's draw list does not use.
    if (ImGui::Begin("Recognized text", &open)) {
        ImGui::PushStyleColor(ImGuiCol_ChildBg, IM_COL32(11, 13, 17, 255));
        ImGui::PushStyleColor(ImGuiCol_Border, IM_COL32(40, 45, 56, 255));
        ImGui::PushStyleVar(ImGuiStyleVar_ChildRounding, 10);
        ImGui::PushStyleVar(ImGuiStyleVar_ChildBorderSize, 1);
        ImGui::PushStyleVar(ImGuiStyleVar_WindowPadding, ImVec2(12, 12));
        const float lines = ImGui::GetTextLineHeightWithSpacing() * float(1 + std::count(ocr_text->begin(), ocr_text->end(), '\n'));
        const float height = std::min(kTextMaxHeight, lines + 24 + ImGui::GetStyle().FramePadding.y * 2);
        if (ImGui::BeginChild("ocr_result_window", ImVec2(0, height + 24), true, ImGuiWindowFlags_AlwaysUseWindowPadding))
            ImGui::InputTextMultiline("##ocr_text_view", &*ocr_text, ImVec2(-1, std::max(lines, kTextMaxHeight - 24)));
        ImGui::EndChild();
        ImGui::PopStyleVar(3);
        ImGui::PopStyleColor(2);
        ImGui::Dummy(ImVec2(0, 8));
        if (theme::action_button(gui, kCopyIcon, "Copy text", theme::ButtonKind::Primary).clicked) copy_ocr_text();
    }
    ImGui::End();
    if (!open) ocr_text.reset();
}

}  // namespace kivo::app
