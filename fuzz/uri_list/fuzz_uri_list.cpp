// Any bytes as both clipboard file lists. Every file read is a full path
// with no NUL, and the files' own URIs, listed again, read to the same files.

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

#include "fuzz_check.hpp"
#include "platform/uri_list.hpp"

namespace {

namespace fs = std::filesystem;
namespace p = kivo::platform;

void check_files(const std::vector<fs::path>& files) {
    if (files.empty()) return;
    std::string uri_list, copied = "cut";
    for (const fs::path& file : files) {
        KIVO_FUZZ_CHECK(file.is_absolute());
        KIVO_FUZZ_CHECK(file.native().find('\0') == std::string::npos);
        auto uri = p::file_uri(file);
        KIVO_FUZZ_CHECK(uri.has_value());
        uri_list += *uri + "\r\n";
        copied += "\n" + *uri;
    }
    KIVO_FUZZ_CHECK(p::files_of_uri_list(uri_list) == files);
    KIVO_FUZZ_CHECK(p::files_of_copied_files(copied) == files);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    check_files(p::files_of_uri_list(text));
    check_files(p::files_of_copied_files(text));
    return 0;
}
