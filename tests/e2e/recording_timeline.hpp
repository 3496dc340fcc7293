#pragma once
// Where a recording's frame slots lay on the test's clock, found from what
// its pictures show. Each picture was grabbed within its slot (or a little
// after it, on a busy machine) while the screen showed it; the slots' origin
// is unknown, and each picture narrows the span it can lie in. A recorder
// that drops or shifts pictures leaves no origin that fits them all, while a
// screen that was slow to change fits any: the recorder is judged, not the
// test's own drawing.

#include <cstddef>
#include <string>
#include <vector>

namespace kivo::e2e {

// One recorded picture, in milliseconds: where its slot starts on the
// recording's own timeline, and when what it shows was on the screen, on
// the test's clock (`shown_until` may be infinite).
struct PlacedPicture {
    std::string name;  // for messages: "frame 17 (count 130)"
    double slot_start = 0;
    double shown_from = 0, shown_until = 0;
};

// Pictures that share one slot origin: the earliest and the latest origin on
// the test's clock that fits them all.
struct TimelinePart {
    std::size_t first = 0;  // the index of its first picture
    double earliest = 0, latest = 0;
};

struct Timeline {
    // A new part starts where the origin moves on by far more than a slot:
    // over a pause, or a stall that the recorder leaves out.
    std::vector<TimelinePart> parts;
    // One line for each picture that fits no origin of its part.
    std::vector<std::string> misplaced;
};

// `slot` is one frame's length, `late` how long after its slot a grab may
// still read the screen, `slack` how far a slot may lie from where the
// file's rounded times put it.
Timeline fit_timeline(const std::vector<PlacedPicture>& pictures, double slot, double late, double slack = 0);

}  // namespace kivo::e2e
