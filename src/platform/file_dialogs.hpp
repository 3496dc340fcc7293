#pragma once
// The desktop's own file dialogs (through the portal where there is one).

#include <cstdint>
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

// What a dialog shows and where.
struct FileDialog {
    std::string title;  // what it does: "Open image", "Export picture"
    FileFilter filter;
    // Where it starts unless a file was chosen in one of the program's
    // dialogs earlier in this run (then in that file's folder).
    std::filesystem::path default_folder;
    // The X window it belongs to: it stays above it; 0 for none.
    std::uint64_t parent_window = 0;
};

// The folders the dialogs start in: the folder of the file chosen last in
// this run, else the caller's default. Never the process's working folder.
class DialogFolders {
public:
    std::filesystem::path start(const std::filesystem::path& default_folder) const;
    void chosen(const std::filesystem::path& file);

private:
    std::optional<std::filesystem::path> last_;
};

// Shows an open dialog for one file without blocking the caller. `chosen`
// runs on the desktop thread with the file, or with none when the dialog was
// cancelled; it never runs when the desktop services are unavailable.
void choose_file_to_open(FileDialog dialog, std::function<void(std::optional<std::filesystem::path>)> chosen);

// Shows a save dialog with a suggested file name and waits for it; asks
// before replacing a file. None when cancelled or when the desktop services
// are unavailable.
std::optional<std::filesystem::path> choose_file_to_save(FileDialog dialog, std::string suggested_name);

// Shows a folder picker starting in `start` (unless empty), modal and without
// an owner window, and waits for it. None when cancelled or when the desktop
// services are unavailable.
std::optional<std::filesystem::path> choose_folder(const std::filesystem::path& start);

}  // namespace kivo::platform
