#pragma once
// The process's start-up on the main thread, from the logger to the frame loop.

#include <filesystem>
#include <optional>
#include <span>
#include <string>

#include "shell/app.hpp"

namespace kivo::startup {

// Everything main() does; returns the exit status.
int run(int argc, char** argv);

// The file to open named on the command line: only the first argument after
// the program's path counts, and only when it names an existing regular file
// (links followed). It comes back absolute and normalised; when it cannot be
// made absolute, as written.
std::optional<std::filesystem::path> file_argument(std::span<const std::string> args);

// The main window: "Kivo", 1360 x 840 points, at least 1300 x 640.
shell::ViewportOptions main_window_options();
// Its icon: the program icon at 256 pixels.
RgbaImage main_window_icon();

// The application object handed to the shell.
std::unique_ptr<shell::App> create_app(shell::Gui& gui);

}  // namespace kivo::startup
