#pragma once
// What the video and guide recording bars share: the dark window that fills
// the main window while it is a bar, and the status at its left end.

#include <string>
#include <string_view>

#include <imgui.h>

namespace kivo::shell {
class Gui;
}

namespace kivo::app {

// Where a bar's row lies once its window is open.
struct BarRow {
    float left = 0, right = 0, middle = 0;
};

// Opens the bar's window over the whole viewport; close it with ImGui::End().
BarRow begin_bar_window(const char* id);

struct BarStatus {
    ImU32 light = 0;
    ImU32 halo = 0;  // 0: a steady light without a halo
    std::string time;
    std::string words;
};

// The light, the time in the monospace face and the words, from `x` on,
// centred on `middle`.
void paint_bar_status(shell::Gui& gui, const BarStatus& status, float x, float middle);

// The buttons at a bar's right end, laid out leftwards from `right`. A bar
// is too low for a tooltip above or below it, and one beside the pointer
// hid the next buttons: a hovered button's tooltip stands left of them all,
// over the status, once finish() is called.
class BarButtons {
public:
    BarButtons(float right, float middle);
    // The next button leftwards; true when it was clicked.
    bool button(shell::Gui& gui, const char* glyph, std::string_view tooltip);
    void finish();

private:
    float right_, middle_;
    std::string hovered_tooltip_;
};

}  // namespace kivo::app
