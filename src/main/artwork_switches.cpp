#include "main/artwork_switches.hpp"

namespace kivo::startup {

// The artwork renderers are not built yet: no command line is a switch.
std::optional<int> run_artwork_switch(std::span<const std::string>) { return std::nullopt; }

}  // namespace kivo::startup
