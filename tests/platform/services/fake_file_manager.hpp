#pragma once
// A file manager on the session bus for tests: answers ShowItems by writing
// the URIs it was given to a file, one a line.

#include <filesystem>

namespace kivo::test_support {

// Registers it on the calling thread's main context (call it on the thread
// that runs the main loop); false when there is no session bus.
bool serve_fake_file_manager(const std::filesystem::path& out);

}  // namespace kivo::test_support
