#pragma once
// What the recorder, the encoder and the running recording share: the steps
// collected so far, the bar's rectangle, and the pictures on their way to the
// encoder. Every access to the shared values is a short section under their
// lock; no picture is grabbed or encoded under one.

#include <cstdint>
#include <memory>
#include <mutex>
#include <string_view>
#include <vector>

#include "core/image.hpp"
#include "guide/guide_doc.hpp"

namespace kivo::guide {

struct StepList {
    std::mutex mutex;
    std::vector<RecordedStep> steps;
};
using SharedSteps = std::shared_ptr<StepList>;

// The recording bar on the screen, logical points; clicks on it are not steps.
struct BarRect {
    bool visible = false;
    float x = 0, y = 0, w = 0, h = 0;
};
struct SharedBar {
    std::mutex mutex;
    BarRect rect;
};

// A grabbed picture of the region and the steps it shows: a step, and a typing
// step that shares it.
struct ShotJob {
    std::vector<std::uint64_t> ids;
    RgbaImage picture;
};

// Each changes the first step with `id` when its action fits, else nothing.
void append_typed_text(StepList& list, std::uint64_t id, std::string_view text);
void pop_typed_char(StepList& list, std::uint64_t id);  // one whole character
void bump_click_count(StepList& list, std::uint64_t id);

}  // namespace kivo::guide
