// The drag watch from the messages a file manager sends while dragging over
// the window: one hovered file while a drag offering a file list is over it,
// none otherwise, and none once the source has left, dropped or gone.

#include <gtest/gtest.h>

#include <optional>
#include <vector>

#include "shell/drag_watch.hpp"

namespace kivo::shell {
namespace {

using Kind = DragWatch::Message::Kind;

constexpr unsigned long kFileList = 500, kText = 501, kPng = 502, kHtml = 503;
constexpr unsigned long kSource = 77, kOtherSource = 78;

struct Step {
    // A message, or none: the window layer found `source` gone.
    std::optional<Kind> kind;
    unsigned long source = kSource;
    std::vector<unsigned long> types = {};  // Enter: in the message, or (over three) the source's list
    int hovered = 0;                        // right after the step
};

struct Case {
    const char* name;
    std::vector<Step> steps;
};

const std::vector<Case> kCases = {
    {"files enter and are over the window",
     {{Kind::Enter, kSource, {kText, kFileList}, 1}, {Kind::Position, kSource, {}, 1}}},
    {"a drag without a file list is not shown",
     {{Kind::Enter, kSource, {kText, kHtml}, 0}, {Kind::Position, kSource, {}, 0}}},
    {"over three types: the source's list names files", {{Kind::Enter, kSource, {kText, kHtml, kPng, kFileList}, 1}}},
    {"over three types: the source's list names none", {{Kind::Enter, kSource, {kText, kHtml, kPng, kText}, 0}}},
    {"leave ends it",
     {{Kind::Enter, kSource, {kFileList}, 1}, {Kind::Position, kSource, {}, 1}, {Kind::Leave, kSource, {}, 0}}},
    {"drop ends it", {{Kind::Enter, kSource, {kFileList}, 1}, {Kind::Drop, kSource, {}, 0}}},
    // A drag held still: the source sends nothing while the pointer rests.
    {"a drag with no position after its enter stays", {{Kind::Enter, kSource, {kFileList}, 1}}},
    {"its source gone ends it",
     {{Kind::Enter, kSource, {kFileList}, 1}, {Kind::Position, kSource, {}, 1}, {std::nullopt, kSource, {}, 0}}},
    {"another source gone does not end it",
     {{Kind::Enter, kSource, {kFileList}, 1}, {std::nullopt, kOtherSource, {}, 1}}},
    {"another source's leave does not end it",
     {{Kind::Enter, kSource, {kFileList}, 1}, {Kind::Leave, kOtherSource, {}, 1}}},
    {"a position before any enter shows nothing", {{Kind::Position, kSource, {}, 0}}},
    {"a new enter after a leave starts again",
     {{Kind::Enter, kSource, {kFileList}, 1}, {Kind::Leave, kSource, {}, 0},
      {Kind::Enter, kOtherSource, {kFileList}, 1}}},
};

TEST(DragWatch, MessagesGiveTheHoveredCount) {
    for (const Case& c : kCases) {
        DragWatch watch(kFileList);
        int at = 0;
        for (const Step& step : c.steps) {
            ++at;
            if (!step.kind) {
                watch.source_gone(step.source);
                EXPECT_EQ(watch.hovered_files(), step.hovered) << c.name << " at step " << at;
                continue;
            }
            DragWatch::Message m;
            m.kind = *step.kind;
            m.source = step.source;
            m.more_types = step.types.size() > 3;
            for (std::size_t i = 0; i < 3 && i < step.types.size() && !m.more_types; ++i) m.types[i] = step.types[i];
            watch.note(m);
            // The source's own list is read the way the window layer does: when asked for.
            if (const auto wanted = watch.type_list_wanted()) {
                EXPECT_EQ(*wanted, step.source) << c.name;
                EXPECT_EQ(watch.hovered_files(), 0) << c.name << ": unknown types count as none";
                watch.type_list_read(*wanted, step.types);
            }
            EXPECT_FALSE(watch.type_list_wanted()) << c.name;
            EXPECT_EQ(watch.hovered_files(), step.hovered) << c.name << " at step " << at;
        }
    }
}

// A list read for a source that has since left changes nothing.
TEST(DragWatch, ALateTypeListForAnotherSourceIsIgnored) {
    DragWatch watch(kFileList);
    watch.note({Kind::Enter, kSource, true, {}});
    watch.note({Kind::Leave, kSource, false, {}});
    watch.note({Kind::Enter, kOtherSource, false, {kText}});
    const unsigned long files[] = {kFileList};
    watch.type_list_read(kSource, files);
    EXPECT_EQ(watch.hovered_files(), 0);
    EXPECT_EQ(watch.source(), kOtherSource);
}

}  // namespace
}  // namespace kivo::shell
