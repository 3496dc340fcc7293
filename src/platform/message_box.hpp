#pragma once
// The desktop's message box, run on the desktop thread while the caller waits.

#include <string>

namespace kivo::platform {

// A yes-or-no question. `accept` names the button that goes ahead ("Delete"),
// as desktop dialogs name a destructive action; the other one is "Cancel".
struct Question {
    std::string title;
    std::string description;
    std::string accept;
};

// An information message box with the question's two buttons: true only for
// `accept`. Closing it, or desktop services that are unavailable, count as Cancel.
bool confirm(const Question& question);

}  // namespace kivo::platform
