#pragma once
// Logging by target ("kivo::capture"), filtered as KIVO_LOG says
// (for example "kivo=info,kivo::capture=debug"; default "kivo=info").

#include <memory>
#include <string>
#include <string_view>

#include <spdlog/spdlog.h>

namespace kivo::log {

// Sets up the process-wide filter from KIVO_LOG and colouring from
// KIVO_LOG_STYLE ("always", "never", else automatic). Records go to stderr.
void init();
// Same, with an explicit filter text (tests).
void init_with_filter(std::string_view filter);

// The logger for a target; its level is what the filter gives that target.
std::shared_ptr<spdlog::logger> target(std::string_view name);

}  // namespace kivo::log
