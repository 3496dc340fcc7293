#include "editor/model/project_budget.hpp"

namespace kivo::editor::model {
namespace {

thread_local ProjectBudget* current_budget = nullptr;

constexpr std::uint64_t kMiB = 1024 * 1024;

}  // namespace

ProjectBudget::ProjectBudget(ProjectLimits limits) : limits_(limits), previous_(current_budget) {
    current_budget = this;
}

ProjectBudget::~ProjectBudget() { current_budget = previous_; }

ProjectBudget* ProjectBudget::current() { return current_budget; }

Result<void> ProjectBudget::take_picture(std::uint64_t width, std::uint64_t height) {
    // Neither factor fits in 32 bits when the product could overflow 64 bits.
    const bool fits = width <= 0xFFFFFFFFu && height <= 0xFFFFFFFFu && width * height <= picture_bytes_left() / 4;
    if (!fits)
        return fail("the embedded pictures of one project may take at most {} MiB together when decoded, and a {} x {} picture would pass that",
                    limits_.picture_bytes / kMiB, width, height);
    picture_bytes_ += width * height * 4;
    return {};
}

Result<void> ProjectBudget::take_mark() {
    if (marks_ >= limits_.marks) return fail("a project may hold at most {} marks", limits_.marks);
    ++marks_;
    return {};
}

Result<void> ProjectBudget::take_points(std::size_t count) {
    if (count > limits_.points - points_)
        return fail("the strokes of one project may hold at most {} points together", limits_.points);
    points_ += count;
    return {};
}

}  // namespace kivo::editor::model
