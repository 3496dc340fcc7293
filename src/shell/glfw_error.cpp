/*
 * Keeps the text of the latest GLFW error separately for each thread; reading it does not clear
 * it, so an old error can still be returned.
 */
#include "shell/glfw_error.hpp"

#include <GLFW/glfw3.h>

#include "core/log.hpp"

namespace kivo::shell {

namespace {

thread_local std::string last_error;

}  // namespace

void install_glfw_error_callback() {
    glfwSetErrorCallback([](int, const char* description) {
        last_error = description ? description : "";
        log::target("kivo::shell")->debug("window system: {}", last_error);
    });
}

std::string last_glfw_error() { return last_error.empty() ? "unknown error" : last_error; }

}  // namespace kivo::shell
