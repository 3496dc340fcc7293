/*
 * Counts marks and points against the limits, while a thread-local pointer names the innermost
 * live budget; budgets on a thread must end in reverse order of construction, since each
 * destructor restores the pointer its constructor found.
 */
#include "editor/model/project_budget.hpp"

namespace kivo::editor::model {
namespace {

thread_local ProjectBudget* current_budget = nullptr;

}  // namespace

ProjectBudget::ProjectBudget(ProjectLimits limits)
    : limits_(limits), pictures_(limits.picture_bytes, "the embedded pictures of one project"), previous_(current_budget) {
    current_budget = this;
}

ProjectBudget::~ProjectBudget() { current_budget = previous_; }

ProjectBudget* ProjectBudget::current() { return current_budget; }

Result<void> ProjectBudget::take_mark() {
    if (marks_ >= limits_.marks) return fail("a project may hold at most {} marks", limits_.marks);
    ++marks_;
    return {};
}

Result<void> ProjectBudget::take_points(std::size_t count) {
    // Subtracting keeps a huge count from wrapping a sum; points_ never passes the limit.
    if (count > limits_.points - points_)
        return fail("the strokes of one project may hold at most {} points together", limits_.points);
    points_ += count;
    return {};
}

}  // namespace kivo::editor::model
