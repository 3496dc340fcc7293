// The drag watch from the messages a file manager sends while dragging over
// the window: one hovered file while a drag offering a file list is over it,
// none otherwise, and none once the source has gone quiet.

#include <gtest/gtest.h>

#include <optional>
#include <vector>

#include "shell/drag_watch.hpp"

namespace kivo::shell {
namespace {

using Kind = DragWatch::Message::Kind;
using namespace std::chrono_literals;

constexpr unsigned long kFileList = 500, kText = 501, kPng = 502, kHtml = 503;
constexpr unsigned long kSource = 77, kOtherSource = 78;

struct Step {
    Kind kind;
    int ms;  // when, from the drag's start
    unsigned long source = kSource;
    std::vector<unsigned long> types = {};  // Enter: in the message, or (over three) the source's list
    int hovered = 0;                        // right after the step
};

struct Case {
    const char* name;
    std::vector<Step> steps;
    std::optional<int> later_ms = {};  // then, with nothing more heard
    int hovered_later = 0;
};

const std::vector<Case> kCases = {
    {"files enter and are over the window",
     {{Kind::Enter, 0, kSource, {kText, kFileList}, 1}, {Kind::Position, 100, kSource, {}, 1}}},
    {"a drag without a file list is not shown", {{Kind::Enter, 0, kSource, {kText, kHtml}, 0},
                                                 {Kind::Position, 100, kSource, {}, 0}}},
    {"over three types: the source's list names files",
     {{Kind::Enter, 0, kSource, {kText, kHtml, kPng, kFileList}, 1}}},
    {"over three types: the source's list names none",
     {{Kind::Enter, 0, kSource, {kText, kHtml, kPng, kText}, 0}}},
    {"leave ends it", {{Kind::Enter, 0, kSource, {kFileList}, 1}, {Kind::Position, 100, kSource, {}, 1},
                       {Kind::Leave, 200, kSource, {}, 0}}},
    {"drop ends it", {{Kind::Enter, 0, kSource, {kFileList}, 1}, {Kind::Drop, 300, kSource, {}, 0}}},
    {"positions keep it while they come",
     {{Kind::Enter, 0, kSource, {kFileList}, 1}, {Kind::Position, 900, kSource, {}, 1},
      {Kind::Position, 1800, kSource, {}, 1}},
     2700, 1},
    {"silence over a second ends it",
     {{Kind::Enter, 0, kSource, {kFileList}, 1}, {Kind::Position, 100, kSource, {}, 1}}, 1101, 0},
    {"another source's leave does not end it",
     {{Kind::Enter, 0, kSource, {kFileList}, 1}, {Kind::Leave, 50, kOtherSource, {}, 1}}},
    {"a position before any enter shows nothing", {{Kind::Position, 0, kSource, {}, 0}}},
    {"a new enter after a leave starts again",
     {{Kind::Enter, 0, kSource, {kFileList}, 1}, {Kind::Leave, 100, kSource, {}, 0},
      {Kind::Enter, 200, kOtherSource, {kFileList}, 1}}},
};

TEST(DragWatch, MessagesGiveTheHoveredCount) {
    for (const Case& c : kCases) {
        DragWatch watch(kFileList);
        const auto start = DragWatch::Clock::time_point{} + 1h;
        for (const Step& step : c.steps) {
            DragWatch::Message m;
            m.kind = step.kind;
            m.source = step.source;
            m.more_types = step.types.size() > 3;
            for (std::size_t i = 0; i < 3 && i < step.types.size() && !m.more_types; ++i) m.types[i] = step.types[i];
            m.at = start + std::chrono::milliseconds(step.ms);
            watch.note(m);
            // The source's own list is read the way the window layer does: when asked for.
            if (const auto wanted = watch.type_list_wanted()) {
                EXPECT_EQ(*wanted, step.source) << c.name;
                EXPECT_EQ(watch.hovered_files(m.at), 0) << c.name << ": unknown types count as none";
                watch.type_list_read(*wanted, step.types);
            }
            EXPECT_FALSE(watch.type_list_wanted()) << c.name;
            EXPECT_EQ(watch.hovered_files(m.at), step.hovered) << c.name << " at " << step.ms << " ms";
        }
        if (c.later_ms) {
            EXPECT_EQ(watch.hovered_files(start + std::chrono::milliseconds(*c.later_ms)), c.hovered_later)
                << c.name << " at " << *c.later_ms << " ms";
        }
    }
}

// A list read for a source that has since left changes nothing.
TEST(DragWatch, ALateTypeListForAnotherSourceIsIgnored) {
    DragWatch watch(kFileList);
    const auto now = DragWatch::Clock::now();
    watch.note({Kind::Enter, kSource, true, {}, now});
    watch.note({Kind::Leave, kSource, false, {}, now});
    watch.note({Kind::Enter, kOtherSource, false, {kText}, now});
    const unsigned long files[] = {kFileList};
    watch.type_list_read(kSource, files);
    EXPECT_EQ(watch.hovered_files(now), 0);
}

}  // namespace
}  // namespace kivo::shell
