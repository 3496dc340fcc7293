#pragma once
// What one project may hold, counted while it is read: a companion or a guide
// step comes from outside, and its embedded pictures, marks and points would
// otherwise take as much memory as the file asks for.

#include <cstddef>
#include <cstdint>

#include "core/decode_limit.hpp"
#include "core/error.hpp"
#include "core/image.hpp"

namespace kivo::editor::model {

struct ProjectLimits {
    // All embedded pictures of one project together, as decoded RGBA. The same
    // amount as one opened picture: any single picture that can be opened still
    // fits, and a project never holds more than twice what its picture does.
    std::uint64_t picture_bytes = kMaxDecodedBytes;
    std::size_t marks = 100'000;
    // The points of all pen and highlighter strokes together.
    std::size_t points = 4'000'000;
};

inline constexpr ProjectLimits kProjectLimits{};

// The budget of the project being read on this thread. Making one installs
// it for the reading of one project; the previous one comes back when it ends.
class ProjectBudget {
public:
    explicit ProjectBudget(ProjectLimits limits = kProjectLimits);
    ~ProjectBudget();
    ProjectBudget(const ProjectBudget&) = delete;
    ProjectBudget& operator=(const ProjectBudget&) = delete;

    // The budget in force on this thread, if a project is being read.
    static ProjectBudget* current();

    // The embedded pictures' share.
    DecodeBudget& pictures() { return pictures_; }
    // Each takes its share or says which limit it would pass.
    Result<void> take_mark();
    Result<void> take_points(std::size_t count);

private:
    ProjectLimits limits_;
    DecodeBudget pictures_;
    std::size_t marks_ = 0;
    std::size_t points_ = 0;
    ProjectBudget* previous_;
};

}  // namespace kivo::editor::model
