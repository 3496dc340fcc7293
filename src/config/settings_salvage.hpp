#pragma once
// Reading what can be read of a settings file that does not read whole: one
// wrong value costs that value alone, not every preference.

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "config/settings.hpp"

namespace kivo::config {

struct SalvagedSettings {
    Settings settings;
    // The members that took their defaults, named by their keys from the top
    // ("delay_secs", "guide.record_keys", "shortcuts.Image").
    std::vector<std::string> defaulted;
};

// The record with every member that reads as it stands, the others at their
// defaults. None when the text is not one well-formed JSON object, or when
// nothing in it was found wrong (it is then unreadable for another reason).
std::optional<SalvagedSettings> salvage_settings(std::string_view text);

}  // namespace kivo::config
