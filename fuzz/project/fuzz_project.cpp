// Any bytes as a picture's project companion. A project that reads stays
// within the project limits and writes back to a text that reads to the same
// project and writes the same text (unless it holds a number that is not
// finite, which is written as null and refused on reading).

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "editor/model/project.hpp"
#include "editor/model/project_budget.hpp"
#include "fuzz_check.hpp"

namespace {

namespace m = kivo::editor::model;

std::size_t points(const m::Project& project) {
    std::size_t total = 0;
    for (const m::Annotation& a : project.annotations) {
        if (const auto* pen = a.kind.get<m::Kind::Pen>()) total += pen->pts.size();
        if (const auto* marker = a.kind.get<m::Kind::Highlight>()) total += marker->pts.size();
    }
    return total;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    auto project = m::Project::from_json(std::string_view(reinterpret_cast<const char*>(data), size));
    if (!project) return 0;
    KIVO_FUZZ_CHECK(project->annotations.size() <= m::kProjectLimits.marks);
    KIVO_FUZZ_CHECK(points(*project) <= m::kProjectLimits.points);
    std::string text;
    if (!project->serialize_compact(text)) return 0;  // an embedded picture that does not encode
    auto back = m::Project::from_json(text);
    if (!back) {
        KIVO_FUZZ_CHECK(text.find("null") != std::string::npos);
        return 0;
    }
    KIVO_FUZZ_CHECK(*back == *project);
    std::string again;
    KIVO_FUZZ_CHECK(back->serialize_compact(again) && again == text);
    return 0;
}
