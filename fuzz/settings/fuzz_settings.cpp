// Any bytes as "settings.json". Settings that read write back, in both
// layouts, to a text that reads to the same settings and writes the same text.

#include <cstddef>
#include <cstdint>
#include <string_view>

#include "config/settings.hpp"
#include "fuzz_check.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    using kivo::config::Settings;
    auto settings = Settings::from_json(std::string_view(reinterpret_cast<const char*>(data), size));
    if (!settings) return 0;
    for (auto write : {&Settings::to_json, &Settings::to_json_pretty}) {
        auto text = (*settings.*write)();
        KIVO_FUZZ_CHECK(text.has_value());
        auto back = Settings::from_json(*text);
        KIVO_FUZZ_CHECK(back && *back == *settings);
        auto again = (*back.*write)();
        KIVO_FUZZ_CHECK(again && *again == *text);
    }
    return 0;
}
