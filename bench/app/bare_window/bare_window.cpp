// A bare GLFW window: the same size and OpenGL version as Kivo's main window,
// cleared to one colour and shown, then redrawn until it is closed or the
// process is ended. The start-up benchmark measures Kivo against it.

#include <GLFW/glfw3.h>

#include <csignal>

namespace {

volatile std::sig_atomic_t stop = 0;

void on_signal(int) {
    stop = 1;
    glfwPostEmptyEvent();
}

}  // namespace

int main() {
    std::signal(SIGTERM, on_signal);
    std::signal(SIGINT, on_signal);
    if (!glfwInit()) return 1;
    glfwWindowHint(GLFW_CONTEXT_VERSION_MAJOR, 3);
    glfwWindowHint(GLFW_CONTEXT_VERSION_MINOR, 0);
    GLFWwindow* window = glfwCreateWindow(1360, 840, "Bare window", nullptr, nullptr);
    if (!window) {
        glfwTerminate();
        return 1;
    }
    glfwMakeContextCurrent(window);
    glfwSwapInterval(1);
    while (!stop && !glfwWindowShouldClose(window)) {
        // Kivo's background colour, so that both programs paint alike.
        glClearColor(21 / 255.0f, 24 / 255.0f, 30 / 255.0f, 1.0f);
        glClear(GL_COLOR_BUFFER_BIT);
        glfwSwapBuffers(window);
        // Drawn again now and then: a frame swapped before the server showed
        // the window is lost, and the benchmark waits for one that is seen.
        glfwWaitEventsTimeout(0.1);
    }
    glfwDestroyWindow(window);
    glfwTerminate();
    return 0;
}
