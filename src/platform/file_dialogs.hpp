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

// What a dialog gives back: the file or folder, or none when it was
// cancelled. It runs on the desktop thread.
using DialogAnswer = std::function<void(std::optional<std::filesystem::path>)>;

// Shows an open dialog for one file without blocking the caller. `chosen`
// runs on the desktop thread with the file, or with none when the dialog was
// cancelled; it never runs when the desktop services are unavailable.
void choose_file_to_open(FileDialog dialog, DialogAnswer chosen);

// Shows a save dialog with a suggested file name without blocking the caller;
// asks before replacing a file. When the desktop services are unavailable
// `chosen` hears none at once, on the caller's thread, so that the caller is
// never left waiting for an answer.
void choose_file_to_save(FileDialog dialog, std::string suggested_name, DialogAnswer chosen);

// Shows a folder picker starting in `start` (unless empty), modal and without
// an owner window, without blocking the caller; without the desktop services
// `chosen` hears none at once, as above.
void choose_folder(const std::filesystem::path& start, DialogAnswer chosen);

}  // namespace kivo::platform
