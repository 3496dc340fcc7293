#pragma once
// The text of GLFW's most recent error on this thread. Internal.

#include <string>

namespace kivo::shell {

void install_glfw_error_callback();
// "unknown error" when GLFW reported nothing.
std::string last_glfw_error();

}  // namespace kivo::shell
