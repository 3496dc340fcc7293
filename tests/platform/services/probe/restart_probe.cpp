// Writes one line about itself to $KIVO_RESTART_MARK; the first copy then
// restarts, so the file shows both copies.

#include <unistd.h>

#include <cstdlib>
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
    std::ofstream(mark, std::ios::app) << ::getpid() << " " << argc << " " << argv[0] << "\n";
    if (lines == 0) kivo::platform::restart();
    return 3;  // the restarted copy: any status but the restart's own 0
}
