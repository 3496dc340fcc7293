/*
 * Converts a path's last component from raw bytes to displayable text.
 */
#include "library/text.hpp"

#include "core/utf8.hpp"

namespace kivo::library {

std::string file_name_text(const std::filesystem::path& path) {
    return utf8_lossy(path.filename().native());
}

}  // namespace kivo::library
