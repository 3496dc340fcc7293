#pragma once
// "--write-icon PATH SIZE" and "--write-branding FOLDER": render the program's
// artwork to files and end the process without a window.

#include <optional>
#include <span>
#include <string>

namespace kivo::startup {

// `args` is the whole command line, the program's path first. None when the
// command line is not an artwork switch; otherwise the exit status.
std::optional<int> run_artwork_switch(std::span<const std::string> args);

}  // namespace kivo::startup
