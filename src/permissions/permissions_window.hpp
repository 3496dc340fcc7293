#pragma once
// The warning strip and the "Set up Kivo" window: drawing that hands back
// what the user asked for.

#include <string>
#include <vector>

#include <imgui.h>

#include "permission_steps.hpp"

namespace kivo::shell {
class Gui;
}

namespace kivo::app {

// A button drawn this frame, by its label, and where its centre is.
struct ShownButton {
    std::string label;
    ImVec2 centre;
};

// The strip's content at the cursor; true when "Review permissions" was clicked.
bool permissions_strip(shell::Gui& gui, const PermissionList& list);

struct PermissionsWindowFrame {
    PermissionsWindowOutcome outcome;
    std::vector<ShownButton> buttons;
};

// The window, and its insides alone at the cursor.
PermissionsWindowFrame permissions_window(shell::Gui& gui, const PermissionList& list);
void permissions_window_body(shell::Gui& gui, const PermissionList& list, PermissionsWindowFrame& frame);

}  // namespace kivo::app
