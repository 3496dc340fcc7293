#pragma once
// Guide files for the app benches to hand to a running Kivo.

#include <cstdint>
#include <filesystem>
#include <functional>
#include <string>

#include "core/image.hpp"
#include "guide/packed_file.hpp"

namespace kivo::bench {

// Writes a ".kivoguide" of `steps` steps titled "Step 1", "Step 2"…, each
// with its marker in the middle of its picture: `picture` as `change` leaves
// it for that step (changes add up from step to step, as a recorded guide's
// pictures differ).
inline bool write_guide(const std::filesystem::path& path, const std::string& title, std::uint32_t steps,
                        RgbaImage picture, const std::function<void(RgbaImage&, std::uint32_t)>& change) {
    guide::GuideDoc doc;
    doc.title = title;
    for (std::uint32_t i = 0; i < steps; ++i) {
        change(picture, i);
        auto shot = guide::Shot::encode(picture);
        if (!shot) return false;
        guide::GuideStep step;
        step.title = "Step " + std::to_string(i + 1);
        step.shot = *shot;
        step.marker = guide::Marker{0.5f, 0.5f};
        doc.steps.push_back(std::move(step));
    }
    return guide::write_guide_file(path, doc).has_value();
}

}  // namespace kivo::bench
