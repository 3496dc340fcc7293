#pragma once
// The desktop's own file dialogs (through the portal where there is one).

#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace kivo::platform {

struct FileFilter {
    std::string name;                   // "Kivo guides"
    std::vector<std::string> patterns;  // "*.kivoguide"
};

// Shows an open dialog for one file without blocking the caller. `chosen`
// runs on the desktop thread with the file, or with none when the dialog was
// cancelled; it never runs when the desktop services are unavailable.
void choose_file_to_open(std::string title, FileFilter filter,
                         std::function<void(std::optional<std::filesystem::path>)> chosen);

// Shows a save dialog with a suggested file name and waits for it; asks
// before replacing a file. None when cancelled or when the desktop services
// are unavailable.
std::optional<std::filesystem::path> choose_file_to_save(std::string suggested_name, FileFilter filter);

}  // namespace kivo::platform
