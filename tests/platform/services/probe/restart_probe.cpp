// Writes one line about itself to $KIVO_RESTART_MARK (process id, argument
// count, argv[0], the file it runs from); the first copy then restarts, into
// $KIVO_RESTART_INTO when set, so the file shows both copies.

#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

#include "platform/services.hpp"

int main(int argc, char** argv) {
    const char* mark = std::getenv("KIVO_RESTART_MARK");
    if (!mark) return 2;
    std::size_t lines = 0;
    {
        std::ifstream in(mark);
        for (std::string line; std::getline(in, line);) ++lines;
    }
    std::ofstream(mark, std::ios::app) << ::getpid() << " " << argc << " " << argv[0] << " "
                                       << std::filesystem::read_symlink("/proc/self/exe").string() << "\n";
    if (lines > 0) return 3;
    if (const char* into = std::getenv("KIVO_RESTART_INTO")) kivo::platform::restart(into);
    kivo::platform::restart();
    // The restarted copy returns above with any status but the restart's own 0.
}
