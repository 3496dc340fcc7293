// Feeds the same bytes to every document reader. A text that reads must
// write back, and the written text must read back to the same record and
// write the same bytes again (unless it holds a non-finite float, which is
// written as null and refused on reading).

#include <cstddef>
#include <cstdint>
#include <string_view>

#include "editor/model/model_json.hpp"
#include "fuzz_check.hpp"
#include "guide/guide_json.hpp"
#include "update/latest.hpp"

namespace {

template <typename T>
void check_round_trip(const T& value) {
    for (auto layout : {kivo::json::Layout::Compact, kivo::json::Layout::Pretty}) {
        auto text = kivo::json::to_json(value, layout);
        if (!text) return;  // a picture that does not encode
        auto back = kivo::json::from_json<T>(*text);
        if (!back) {
            KIVO_FUZZ_CHECK(text->find("null") != std::string::npos);
            continue;
        }
        auto again = kivo::json::to_json(*back, layout);
        KIVO_FUZZ_CHECK(again && *again == *text);
    }
}

template <typename T>
void read(std::string_view text) {
    auto value = kivo::json::from_json<T>(text);
    if (value) check_round_trip(*value);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    read<kivo::editor::model::Project>(text);
    read<kivo::guide::GuideFile>(text);
    read<kivo::guide::Style>(text);
    if (auto latest = kivo::update::Latest::from_json(text)) (void)latest->clone();
    return 0;
}
