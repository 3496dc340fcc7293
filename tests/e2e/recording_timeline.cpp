#include "recording_timeline.hpp"

#include <algorithm>
#include <cmath>

namespace kivo::e2e {

namespace {

// The origin moves on by this much or more only over a pause or a left-out
// stall (a second or more); drift of a few slots is a fault.
constexpr double kMoveOn = 500;

std::string ms(double t) { return std::isinf(t) ? "the end" : std::to_string(std::lround(t)) + " ms"; }

}  // namespace

Timeline fit_timeline(const std::vector<PlacedPicture>& pictures, double slot, double late, double slack) {
    Timeline timeline;
    for (std::size_t i = 0; i < pictures.size(); ++i) {
        const PlacedPicture& p = pictures[i];
        // The grab read the screen between origin + slot_start and
        // origin + slot_start + slot + late, and while the picture showed.
        const double earliest = p.shown_from - p.slot_start - slot - late - slack;
        const double latest = p.shown_until - p.slot_start + slack;
        if (timeline.parts.empty() || earliest > timeline.parts.back().latest + kMoveOn) {
            timeline.parts.push_back({i, earliest, latest});
            continue;
        }
        TimelinePart& part = timeline.parts.back();
        if (latest < part.earliest || earliest > part.latest) {
            timeline.misplaced.push_back(p.name + " was on the screen from " + ms(p.shown_from) + " to " +
                                         ms(p.shown_until) + ", but the pictures before it put its slot between " +
                                         ms(part.earliest + p.slot_start) + " and " +
                                         ms(part.latest + p.slot_start + slot + late));
            continue;
        }
        part.earliest = std::max(part.earliest, earliest);
        part.latest = std::min(part.latest, latest);
    }
    return timeline;
}

}  // namespace kivo::e2e
