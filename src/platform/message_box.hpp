#pragma once
// The desktop's message box, run on the desktop thread without blocking the caller.

#include <functional>
#include <string>

namespace kivo::platform {

// A yes-or-no question. `accept` names the button that goes ahead ("Delete"),
// as desktop dialogs name a destructive action; the other one is "Cancel".
struct Question {
    std::string title;
    std::string description;
    std::string accept;
};

// What the user answered: true only for `accept`.
using QuestionAnswer = std::function<void(bool accepted)>;

// An information message box with the question's two buttons; `answered`
// hears the answer on the desktop thread. Closing it counts as Cancel; so do
// desktop services that are unavailable, answered at once on the caller's thread.
void confirm(Question question, QuestionAnswer answered);

}  // namespace kivo::platform
