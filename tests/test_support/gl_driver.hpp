#pragma once
// The window system unloads the GL driver when it ends; keeping it loaded lets
// the leak checker name the driver's own process-lifetime allocations (which
// tests/lsan.supp suppresses) instead of showing unknown addresses.

#include <dlfcn.h>
#include <unistd.h>

#include <string>

namespace kivo::test_support {

inline void keep_gl_driver_loaded() {
    for (const char* library : {"libGLX_mesa.so.0", "libglapi.so.0"}) dlopen(library, RTLD_NOW | RTLD_NODELETE);
    for (const char* dir : {"/usr/lib/x86_64-linux-gnu/dri", "/usr/lib64/dri", "/usr/lib/dri"}) {
        const std::string driver = std::string(dir) + "/swrast_dri.so";
        if (access(driver.c_str(), R_OK) == 0) dlopen(driver.c_str(), RTLD_NOW | RTLD_NODELETE);
    }
}

}  // namespace kivo::test_support
