#pragma once
// The desktop's message box, run on the desktop thread while the caller waits.

#include <string>

namespace kivo::platform {

// An information message box with OK and Cancel: true only for OK. Closing
// it, or desktop services that are unavailable, count as Cancel.
bool confirm(const std::string& title, const std::string& description);

}  // namespace kivo::platform
