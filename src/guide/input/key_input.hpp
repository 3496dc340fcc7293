#pragma once
// How a key press reads in a guide: its label, its kind and the modifiers
// that count.

#include <string>
#include <string_view>

#include "guide/input/input_event.hpp"
#include "platform/input_hooks.hpp"

namespace kivo::guide {

KeyInput key_input(const platform::KeyStroke& stroke);

InputEvent input_event(platform::InputReport report);

// Upper case with Unicode's full mappings ("ß" becomes "SS").
std::string upper_case(std::string_view text);

}  // namespace kivo::guide
