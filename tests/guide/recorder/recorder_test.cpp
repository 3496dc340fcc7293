// The recorder over a fake desktop, fake clock and scripted events: which
// steps a recording makes, with which markers, and which pictures go to the
// encoder when.

#include <gtest/gtest.h>

#include <X11/X.h>

#include <atomic>
#include <variant>

#include "core/thread.hpp"
#include "fake_desktop.hpp"
#include "guide/guide_doc.hpp"
#include "guide/input/key_input.hpp"
#include "guide/recorder/recorder.hpp"
#include "test_support/log_capture.hpp"
#include "test_support/xkb_keymaps.hpp"

namespace kivo::guide {
namespace {

using namespace std::chrono_literals;
using test::combo;
using test::FakeDesktop;
using test::Mods;
using test::named;
using test::typed;

// The monitor at the origin, 1000 x 800 points; the region 200 x 100 at (100, 100).
constexpr RegionPoints kRegion{100, 100, 200, 100};

// The cases for the program's own shortcut rely on control+alt+KeyG being in this list. The keys
// other cases expect as steps, such as Ctrl+V or Ctrl+Alt+Shift+G, must stay out of it.
const std::vector<std::string> kDefaultShortcuts = {
    "control+alt+KeyC", "control+alt+KeyF", "control+alt+KeyR", "control+alt+KeyS",
    "control+alt+KeyG", "control+alt+KeyT", "control+alt+KeyP"};

// A press at a pixel of the desktop. The scripted cases run at scale 1 with the origin at (0, 0),
// so pixels and points are the same numbers there. Button 0 is expected back as the left one, 1 as
// the right one.
struct Click {
    double x = 0, y = 0;
    std::uint8_t button = 0;
};
struct Press {
    KeyInput key;
};
// Time passes in ticks of 50 ms, so a value between two ticks is rounded up: 120 would wait 150.
// Keep to multiples of 50 to make the expected times exact.
struct Wait {
    int ms = 0;
};
// Runs the recorder's last shot for typing still waiting for one. It does not end the script, and
// an op placed after it would still be carried out.
struct Stop {};
// While this is on, grabs are refused, so a click or key that needs a picture can make no step. It
// stays on until a FailGrabs{false} follows.
struct FailGrabs {
    bool failing = true;
};
// The keys go to another window (none: to no window at all).
struct Focus {
    std::optional<std::uint64_t> window;
};
// The next clicks land on another window.
struct Under {
    std::uint64_t window = 0;
};
// A keyboard grab takes the keys, whatever window has the focus, or gives them back.
struct Grab {
    bool grabbed = true;
};
using Op = std::variant<Click, Press, Wait, Stop, FailGrabs, Focus, Under, Grab>;

// What a RecordedStep must look like, without its picture: the steps are read before an encoder
// could have filled one in.
struct Step {
    std::uint64_t id = 0;
    Action action;
    std::optional<Marker> marker;
};
// One expected picture: the steps it belongs to, in the order they are sent, and the fake time of
// its grab. The ids come from the ShotJob and the time from the desktop's own list, matched by
// position.
struct Job {
    std::vector<std::uint64_t> ids;
    std::int64_t at_ms = 0;
};

Action click(std::uint32_t count = 1, MouseButton b = MouseButton::Left) { return {Action::Click{b, count}}; }
// The second argument names the key that closed the run, such as "Enter" or "Tab". It stays empty
// for a run ended by a click, a combination or the stop, or by the keys going elsewhere.
Action type(std::string text, std::optional<std::string> then = std::nullopt) {
    return {Action::Type{std::move(text), std::move(then)}};
}
Action key(std::string c) { return {Action::Key{std::move(c)}}; }

Press text_key(char c) { return {typed(c)}; }
// A repeat stands for the events a held key sends after its first press. The cases expect those to
// add no key step, though a repeated Backspace still erases.
Press enter(bool repeat = false) { return {named(KeyKindTag::Enter, "Enter", repeat)}; }
Press backspace(bool repeat = false) { return {named(KeyKindTag::Backspace, "Backspace", repeat)}; }
Press ctrl(std::string label, bool repeat = false) {
    return {combo(std::move(label), Mods{.ctrl = true, .repeat = repeat})};
}

// The long table below fills this by position and the key window table by name, so a new field
// belongs at the end and the order must stay. record_typing and record_keys are both bool:
// swapped, they would compile and quietly test the wrong switch.
struct Case {
    const char* name;
    std::vector<Op> script;
    std::vector<Step> steps;
    std::vector<Job> jobs;
    bool record_typing = true;
    bool record_keys = true;
    BarRect bar{};
    // Keys count only after a click in the region on the window they go to.
    // Most cases start with that click made and its grab failed, so that it
    // leaves no step and no picture behind.
    bool clicked_first = true;
};

// Where the usual click at (200, 150) falls in the region, as a fraction of its size: (200 - 100)
// / 200 and (150 - 100) / 100 are both 0.5. In the same way x = 206 gives 0.53.
const Marker kMiddle{0.5f, 0.5f};

// Ids count from 1 and times from 0 ms. A typing run is shot at its first key, and again at a
// pause or at its end if keys came since the last shot: with keys at 100, 200 and 300 ms the
// pictures are due at 100 and at 300 + 600 = 900. Where a click ends such a run, one picture
// serves both and its job lists the click first, as {2, 1}. Erased typing keeps its first job even
// when its step is gone.
std::vector<Case> cases() {
    return {
        {"two clicks 300 ms and 3 points apart are a double click",
         {Click{200, 150}, Wait{300}, Click{203, 150}},
         {{1, click(2), kMiddle}},
         {{{1}, 0}}},
        {"a third click within 500 ms and 6 points of the second is a triple click",
         {Click{200, 150}, Wait{300}, Click{203, 150}, Wait{450}, Click{207, 153}},
         {{1, click(3), kMiddle}},
         {{{1}, 0}}},
        {"a click 6 points away starts a new step",
         {Click{200, 150}, Wait{100}, Click{206, 150}},
         {{1, click(), kMiddle}, {2, click(), Marker{0.53f, 0.5f}}},
         {{{1}, 0}, {{2}, 100}}},
        {"a click 500 ms later starts a new step",
         {Click{200, 150}, Wait{500}, Click{200, 150}},
         {{1, click(), kMiddle}, {2, click(), kMiddle}},
         {{{1}, 0}, {{2}, 500}}},
        {"a left click then a right click at one place are two steps",
         {Click{200, 150}, Wait{100}, Click{200, 150, 1}},
         {{1, click(), kMiddle}, {2, click(1, MouseButton::Right), kMiddle}},
         {{{1}, 0}, {{2}, 100}}},
        {"typing after a click takes its marker and is shot again 600 ms after the last key",
         {Click{200, 150}, Wait{100}, text_key('a'), Wait{100}, text_key('b'), Wait{100}, text_key('c'), Wait{1000}},
         {{1, click(), kMiddle}, {2, type("abc"), kMiddle}},
         {{{1}, 0}, {{2}, 100}, {{2}, 900}}},
        {"typing erased to nothing and then Enter leaves no step",
         {text_key('a'), text_key('b'), backspace(), backspace(true), enter()},
         {},
         {{{1}, 0}}},
        {"typing erased to nothing and then a click keeps an empty typing step",
         {text_key('a'), text_key('b'), backspace(), backspace(), Click{200, 150}},
         {{1, type(""), std::nullopt}, {2, click(), kMiddle}},
         {{{1}, 0}, {{2, 1}, 0}}},
        {"Backspace removes a whole character",
         {Press{typed("é", "É")}, Press{typed("€", "€")}, backspace(), Stop{}},
         {{1, type("é"), std::nullopt}},
         {{{1}, 0}, {{1}, 0}}},
        {"typing ended by Enter, a second Enter press is a key step of its own",
         {text_key('a'), text_key('b'), enter(), enter()},
         {{1, type("ab", "Enter"), std::nullopt}, {2, key("Enter"), std::nullopt}},
         {{{1}, 0}, {{1}, 0}, {{2}, 0}}},
        {"Enter held down repeats without a step",
         {text_key('a'), enter(), enter(true), enter(true)},
         {{1, type("a", "Enter"), std::nullopt}},
         {{{1}, 0}, {{1}, 0}}},
        {"the first Enter of a recording is a key step",
         {enter()},
         {{1, key("Enter"), std::nullopt}},
         {{{1}, 0}}},
        {"Tab ends typing; with no typing it makes nothing",
         {Press{named(KeyKindTag::Tab, "Tab")}, text_key('x'), Press{named(KeyKindTag::Tab, "Tab")}},
         {{1, type("x", "Tab"), std::nullopt}},
         {{{1}, 0}, {{1}, 0}}},
        {"Esc is a key step; held it repeats without one",
         {Press{named(KeyKindTag::Esc, "Esc")}, Press{named(KeyKindTag::Esc, "Esc", true)}},
         {{1, key("Esc"), std::nullopt}},
         {{{1}, 0}}},
        {"Ctrl+V pressed twice is two steps, held it is one",
         {ctrl("V"), Wait{100}, ctrl("V"), Wait{100}, ctrl("V"), ctrl("V", true), ctrl("V", true)},
         {{1, key("Ctrl+V"), std::nullopt}, {2, key("Ctrl+V"), std::nullopt}, {3, key("Ctrl+V"), std::nullopt}},
         {{{1}, 0}, {{2}, 100}, {{3}, 200}}},
        {"a combination ends typing and clears the marker",
         {Click{200, 150}, text_key('a'), ctrl("S"), text_key('b')},
         {{1, click(), kMiddle}, {2, type("a"), kMiddle}, {3, key("Ctrl+S"), std::nullopt}, {4, type("b"), std::nullopt}},
         {{{1}, 0}, {{2}, 0}, {{2}, 0}, {{3}, 0}, {{4}, 0}}},
        {"without key steps Ctrl+C in the middle of typing neither makes a step nor ends the run",
         {text_key('a'), ctrl("C"), text_key('b'), enter()},
         {{1, type("ab", "Enter"), std::nullopt}},
         {{{1}, 0}, {{1}, 0}},
         true,
         false},
        {"without typing steps letters make nothing and Enter is a key step",
         {text_key('a'), enter()},
         {{1, key("Enter"), std::nullopt}},
         {{{1}, 0}},
         false},
        {"the program's own guide shortcut makes no step; with Shift added it does",
         {Press{combo("G", {.ctrl = true, .alt = true})}, Press{combo("G", {.ctrl = true, .alt = true, .shift = true})}},
         {{1, key("Ctrl+Alt+Shift+G"), std::nullopt}},
         {{{1}, 0}}},
        {"the modifiers read in a fixed order",
         {Press{combo("E", {.ctrl = true, .alt = true, .shift = true, .win = true})}, Press{combo("F5", {.win = true})}},
         {{1, key("Ctrl+Super+Alt+Shift+E"), std::nullopt}, {2, key("Super+F5"), std::nullopt}},
         {{{1}, 0}, {{2}, 0}}},
        {"Alt with a key that types is typing, not a combination",
         {Press{combo("Ł", {.alt = true}, KeyKind::typed("ł"))}, Stop{}},
         {{1, type("ł"), std::nullopt}},
         {{{1}, 0}, {{1}, 0}}},
        {"a click exactly on the right and bottom edges is in",
         {Click{300, 200}},
         {{1, click(), Marker{1.0f, 1.0f}}},
         {{{1}, 0}}},
        {"one point beyond the right or bottom edge is out, and ends typing",
         {text_key('a'), Click{301, 150}, Click{200, 201}, Click{99, 150}},
         {{1, type("a"), std::nullopt}},
         {{{1}, 0}, {{1}, 0}}},
        {"a click on the bar makes no step; beside it one does",
         {Click{210, 130}, Click{200, 120}, Click{300, 160}, Click{150, 180}},
         {{1, click(), Marker{0.25f, 0.8f}}},
         {{{1}, 0}},
         true,
         true,
         BarRect{true, 200, 120, 100, 40}},
        {"a hidden bar catches no click",
         {Click{260, 130}},
         {{1, click(), Marker{0.8f, 0.3f}}},
         {{{1}, 0}},
         true,
         true,
         BarRect{false, 250, 120, 100, 40}},
        {"a click ends typing not shot since its last key and shares its picture",
         {text_key('a'), Wait{700}, text_key('b'), Wait{100}, Click{200, 150}},
         {{1, type("ab"), std::nullopt}, {2, click(), kMiddle}},
         {{{1}, 0}, {{1}, 600}, {{2, 1}, 800}}},
        {"a click after typing was shot takes its own picture only",
         {text_key('a'), Wait{700}, Click{200, 150}},
         {{1, type("a"), std::nullopt}, {2, click(), kMiddle}},
         {{{1}, 0}, {{1}, 600}, {{2}, 700}}},
        {"the stop shoots typing not shot since its last key and leaves it unfinished",
         {text_key('a'), Wait{100}, text_key('b'), Stop{}},
         {{1, type("ab"), std::nullopt}},
         {{{1}, 0}, {{1}, 100}}},
        {"a failed grab makes no step and leaves the double click alone",
         {Click{200, 150}, FailGrabs{}, Wait{100}, Click{100, 100}, text_key('a'), enter(), FailGrabs{false},
          Wait{100}, Click{202, 150}, Click{100, 100}},
         {{1, click(2), kMiddle}, {2, click(), Marker{0.0f, 0.0f}}},
         {{{1}, 0}, {{2}, 200}}},
        {"Delete, arrows, F keys and other keys make nothing",
         {Press{named(KeyKindTag::Delete, "Delete")}, Press{named(KeyKindTag::Navigation, "←")},
          Press{KeyInput{"F13", KeyKind::function_key(13)}}, Press{named(KeyKindTag::Other, "Key")}},
         {},
         {}},
    };
}

// GoogleTest finds this through the namespace of Case, so it has to stay beside the type. Without
// it a failing case would be printed as raw bytes instead of its name.
void PrintTo(const Case& c, std::ostream* os) { *os << c.name; }

// Has no state of its own, since the test body builds everything afresh for each case. Two tables
// are run through it, the general one and the one about key windows.
class RecorderCases : public ::testing::TestWithParam<Case> {};

// Copies the list under its mutex, so the caller can go through the steps without holding the lock
// and without seeing later changes.
std::vector<RecordedStep> take_steps(StepList& list) {
    std::lock_guard lock(list.mutex);
    return list.steps;
}

// Plays one script straight into the recorder on the test's own thread, with no loop and no real
// time. It then compares the steps left in the shared list, the jobs sent to the encoder's channel
// and the grabs the desktop noted.
TEST_P(RecorderCases, MakesItsStepsAndPictures) {
    const Case& c = GetParam();
    auto clock = std::make_shared<FakeClock>();
    auto desktop = std::make_shared<FakeDesktop>(clock, capture::Point{0, 0}, 1000, 800);
    auto steps = std::make_shared<StepList>();
    auto bar = std::make_shared<SharedBar>();
    // Set before the first event, so that even the opening click is judged against this case's
    // bar.
    bar->rect = c.bar;
    auto [shots, jobs] = channel<ShotJob>();
    GuideRecorder recorder({shots, kDefaultShortcuts, steps, bar, {0, 0}, kRegion, c.record_typing, c.record_keys,
                            desktop, clock});
    // Lets go of the test's own sender, so that the test itself does not keep the channel open.
    shots = {};
    // Has to come before the first event: it looks up the monitor whose grab function and scale
    // the recorder needs to take a picture.
    ASSERT_TRUE(recorder.find_monitor());
    if (c.clicked_first) {
        // The failed click still marks window 1 as the one whose keys count. It must not count as
        // a first click, though: many scripts click at the same place at 0 ms, and the first case
        // expects a double click there, not a triple one.
        desktop->set_failing(true);
        recorder.handle_event(MouseInput{200, 150, 0});
        desktop->set_failing(false);
    }

    // An op holds exactly one alternative, so of the checks below at most one acts on it. A new
    // kind of op needs a line here, or scripts would pass over it in silence.
    for (const Op& op : c.script) {
        if (const auto* k = std::get_if<Click>(&op)) recorder.handle_event(MouseInput{k->x, k->y, k->button});
        if (const auto* p = std::get_if<Press>(&op)) recorder.handle_event(p->key);
        if (const auto* w = std::get_if<Wait>(&op)) {
            // As the loop does: a look at the clock after every receive wait.
            for (int t = 0; t < w->ms; t += 50) {
                // Small ticks matter for the times compared later. With the last key at 300 ms the
                // look at 900 takes the picture; one jump over the whole wait would stamp it with
                // the end of the wait, at 1300.
                clock->advance(50ms);
                recorder.shoot_if_paused();
            }
        }
        if (std::holds_alternative<Stop>(op)) recorder.shoot_pending();
        if (const auto* f = std::get_if<FailGrabs>(&op)) desktop->set_failing(f->failing);
        // Focus and Under change only what the desktop answers when asked, and the recorder is
        // told nothing. A keyboard grab, in contrast, reaches it as an event of its own.
        if (const auto* f = std::get_if<Focus>(&op)) desktop->set_focus(f->window);
        if (const auto* u = std::get_if<Under>(&op)) desktop->set_window_under(u->window);
        if (const auto* g = std::get_if<Grab>(&op)) recorder.handle_event(KeyboardGrab{g->grabbed});
    }

    const std::vector<RecordedStep> got = take_steps(*steps);
    // Stops the test on a mismatch, because the loop below indexes both lists with one counter.
    ASSERT_EQ(got.size(), c.steps.size());
    for (std::size_t i = 0; i < got.size(); ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(got[i].id, c.steps[i].id);
        EXPECT_EQ(got[i].action, c.steps[i].action);
        // A marker on one side only is reported here; the values are compared just when both sides
        // have one, so an empty optional is not read.
        EXPECT_EQ(got[i].marker.has_value(), c.steps[i].marker.has_value());
        if (got[i].marker && c.steps[i].marker) {
            // The fractions come out of a division, so they are compared within a few rounding
            // steps and not bit by bit.
            EXPECT_FLOAT_EQ((*got[i].marker)[0], (*c.steps[i].marker)[0]);
            EXPECT_FLOAT_EQ((*got[i].marker)[1], (*c.steps[i].marker)[1]);
        }
        EXPECT_EQ(got[i].shot, nullptr);  // pictures come from the encoder
    }
    const std::vector<FakeDesktop::Grab> grabs = desktop->grabs();
    // The recorder has run on this thread, so whatever it sent is already queued and the first
    // failed receive means there is no more.
    std::vector<ShotJob> sent;
    while (auto job = jobs.try_recv()) sent.push_back(std::move(*job));
    ASSERT_EQ(sent.size(), c.jobs.size());
    ASSERT_EQ(grabs.size(), c.jobs.size());  // every grab goes out as one job
    for (std::size_t i = 0; i < sent.size(); ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(sent[i].ids, c.jobs[i].ids);
        // Job i and grab i are taken for the same picture. That holds only because the counts were
        // found equal above and both lists keep the order in which they were filled.
        EXPECT_EQ(grabs[i].at_ms, c.jobs[i].at_ms);
        // The whole region is grabbed, wherever the click was. At scale 1 its points are also its
        // pixels.
        EXPECT_EQ(grabs[i].rect, (PixelRect{100, 100, 200, 100}));
        EXPECT_EQ(sent[i].picture.width, 200u);
        EXPECT_EQ(sent[i].picture.height, 100u);
    }
}

// GoogleTest takes only letters, digits and underscores in a name and wants each name once. The
// index in front keeps two long names apart that agree in the 60 characters kept. The first case
// becomes "0_two_clicks_300_ms_and_3_points_apart_are_a_double_click". The cast to unsigned char
// is needed because isalnum is undefined for negative values.
std::string case_name(const ::testing::TestParamInfo<Case>& info) {
    std::string name;
    for (const char* p = info.param.name; *p; ++p)
        name += std::isalnum(static_cast<unsigned char>(*p)) ? *p : '_';
    return std::to_string(info.index) + "_" + name.substr(0, 60);
}

INSTANTIATE_TEST_SUITE_P(Recorder, RecorderCases, ::testing::ValuesIn(cases()), case_name);

// Which keys count: only those going to the window last clicked inside the
// region, while they have gone nowhere else since.
std::vector<Case> key_window_cases() {
    // Shared by the cases whose keys are all dropped: the click's own picture is then the only one
    // taken, so a dropped key must not even cause a grab.
    const std::vector<Job> only_the_click = {{{1}, 0}};
    // Each script makes its own clicks, so clicked_first is off throughout. Two rules differ on
    // purpose: keys that went to another window stay dropped after the focus returns, until a new
    // click in the region, while keys held by a grab count again once it ends, with the marker of
    // the earlier click. The Wait{600} before a second click at the same place keeps it out of the
    // 500 ms for a double click, so that it makes a step of its own.
    return {
        {.name = "keys before any click are dropped",
         .script = {text_key('a'), enter(), ctrl("V"), Press{named(KeyKindTag::Esc, "Esc")}},
         .clicked_first = false},
        {.name = "typing after a click in the region is a step",
         .script = {Click{200, 150}, text_key('a'), text_key('b'), enter()},
         .steps = {{1, click(), kMiddle}, {2, type("ab", "Enter"), kMiddle}},
         .jobs = {{{1}, 0}, {{2}, 0}, {{2}, 0}},
         .clicked_first = false},
        {.name = "typing and combinations after a click outside the region are dropped",
         .script = {Click{200, 150}, Click{500, 150}, text_key('s'), text_key('e'), enter(), ctrl("V")},
         .steps = {{1, click(), kMiddle}},
         .jobs = only_the_click,
         .clicked_first = false},
        {.name = "typing after a click on the bar is dropped",
         .script = {Click{150, 180}, Click{210, 130}, text_key('x'), enter()},
         .steps = {{1, click(), Marker{0.25f, 0.8f}}},
         .jobs = only_the_click,
         .bar = BarRect{true, 200, 120, 100, 40},
         .clicked_first = false},
        {.name = "keys gone to another window after the click stay dropped when they come back",
         .script = {Click{200, 150}, Focus{2}, text_key('a'), ctrl("V"), Focus{1}, text_key('b'), enter()},
         .steps = {{1, click(), kMiddle}},
         .jobs = only_the_click,
         .clicked_first = false},
        {.name = "a typing run ends when the keys move to another window",
         .script = {Click{200, 150}, text_key('a'), Focus{2}, text_key('b'), Focus{1}, text_key('c')},
         .steps = {{1, click(), kMiddle}, {2, type("a"), kMiddle}},
         .jobs = {{{1}, 0}, {{2}, 0}, {{2}, 0}},
         .clicked_first = false},
        {.name = "keys count on a clicked window that has the focus",
         .script = {Under{2}, Focus{2}, Click{200, 150}, text_key('a'), Stop{}},
         .steps = {{1, click(), kMiddle}, {2, type("a"), kMiddle}},
         .jobs = {{{1}, 0}, {{2}, 0}, {{2}, 0}},
         .clicked_first = false},
        {.name = "keys going to a window other than the clicked one are dropped",
         .script = {Under{2}, Click{200, 150}, text_key('a'), Stop{}},
         .steps = {{1, click(), kMiddle}},
         .jobs = only_the_click,
         .clicked_first = false},
        {.name = "keys going to no window are dropped",
         .script = {Click{200, 150}, Focus{std::nullopt}, text_key('a'), enter()},
         .steps = {{1, click(), kMiddle}},
         .jobs = only_the_click,
         .clicked_first = false},
        {.name = "a new click in the region lets the keys count again",
         .script = {Click{200, 150}, Focus{2}, text_key('a'), Focus{1}, Wait{600}, Click{250, 150}, text_key('b'),
                    Stop{}},
         .steps = {{1, click(), kMiddle}, {2, click(), Marker{0.75f, 0.5f}}, {3, type("b"), Marker{0.75f, 0.5f}}},
         .jobs = {{{1}, 0}, {{2}, 600}, {{3}, 600}, {{3}, 600}},
         .clicked_first = false},
        {.name = "keys taken by another program's grab are no step and end the run; they count once it lets go",
         .script = {Click{200, 150}, text_key('a'), Grab{}, text_key('p'), text_key('w'), enter(), ctrl("V"),
                    Grab{.grabbed = false}, text_key('b'), enter()},
         .steps = {{1, click(), kMiddle}, {2, type("a"), kMiddle}, {3, type("b", "Enter"), kMiddle}},
         .jobs = {{{1}, 0}, {{2}, 0}, {{2}, 0}, {{3}, 0}, {{3}, 0}},
         .clicked_first = false},
        {.name = "a grab that began before the click holds the keys of the window it gave the focus",
         .script = {Grab{}, Click{200, 150}, text_key('p'), enter(), Grab{.grabbed = false}, text_key('b'), Stop{}},
         .steps = {{1, click(), kMiddle}, {2, type("b"), kMiddle}},
         .jobs = {{{1}, 0}, {{2}, 0}, {{2}, 0}},
         .clicked_first = false},
        {.name = "a click on another window leaves the keys with the grab",
         .script = {Click{200, 150}, Grab{}, Wait{600}, Under{2}, Focus{2}, Click{200, 150}, text_key('a'), Stop{}},
         .steps = {{1, click(), kMiddle}, {2, click(), kMiddle}},
         .jobs = {{{1}, 0}, {{2}, 600}},
         .clicked_first = false},
    };
}

// The indexes in the names start at 0 again here, so the prefix KeyWindow is what keeps these
// tests apart from the first table's.
INSTANTIATE_TEST_SUITE_P(KeyWindow, RecorderCases, ::testing::ValuesIn(key_window_cases()), case_name);

// One shortcut as the settings write it, one key press, and whether the two should be taken as the
// same.
struct ShortcutCase {
    const char* shortcut;
    KeyInput press;
    bool matches;
};

TEST(Recorder, MatchesTheProgramsOwnShortcuts) {
    // The modifiers must agree exactly: one too many fails just as one missing does. Case does not
    // matter, and meta, super, cmd and command all stand for the win flag. "Key" or "Digit" is cut
    // from the front of the key's name and the rest compared whole, so KeyF1 matches F1, KeyGG
    // leaves "GG" and does not match G, and a bare "Key" leaves nothing and matches no press.
    const ShortcutCase cases[] = {
        {"control+alt+KeyG", combo("G", {.ctrl = true, .alt = true}), true},
        {"control+alt+KeyG", combo("G", {.ctrl = true, .alt = true, .shift = true}), false},
        {"control+alt+KeyG", combo("G", {.ctrl = true}), false},
        {"control+alt+KeyG", combo("H", {.ctrl = true, .alt = true}), false},
        {"control+alt+KeyG", combo("g", {.ctrl = true, .alt = true}), true},
        {"Ctrl+Option+KeyS", combo("S", {.ctrl = true, .alt = true}), true},
        {"shift+control+Digit1", combo("1", {.ctrl = true, .shift = true}), true},
        {"meta+KeyE", combo("E", {.win = true}), true},
        {"super+KeyE", combo("E", {.ctrl = true}), false},
        {"cmd+F12", combo("F12", {.win = true}), true},
        {"command+KeyF1", combo("F1", {.win = true}), true},
        {"control+alt", combo("Alt", {.ctrl = true, .alt = true}), false},  // no key: never
        {"", combo("G", {.ctrl = true, .alt = true}), false},
        {"control+Key", combo("K", {.ctrl = true}), false},
        {"control+KeyG+KeyH", combo("H", {.ctrl = true}), true},  // the last key wins
        {"control+alt+KeyGG", combo("G", {.ctrl = true, .alt = true}), false},
        {"control+Digit", combo("Digit", {.ctrl = true}), false},  // "Digit" is cut to nothing
    };
    for (const ShortcutCase& c : cases) {
        // Names the pair in a failure message, since the rows have no titles.
        SCOPED_TRACE(testing::Message() << c.shortcut << " / " << key_combo_text(c.press));
        EXPECT_EQ(matches_shortcut(c.shortcut, c.press), c.matches);
    }
}

TEST(Recorder, ConvertsPressedPixelsToPointsAndGrabsThemAtTheMonitorsScale) {
    auto clock = std::make_shared<FakeClock>();
    // A monitor of 2000 x 1600 pixels at scale 2, logical origin (1000, 0).
    auto desktop = std::make_shared<FakeDesktop>(clock, capture::Point{1000, 0}, 2000, 1600, 2.0f);
    auto steps = std::make_shared<StepList>();
    auto [shots, jobs] = channel<ShotJob>();
    GuideRecorder recorder({shots, {}, steps, std::make_shared<SharedBar>(), {1000, 0}, kRegion, true, true,
                            desktop, clock});
    ASSERT_TRUE(recorder.find_monitor());
    // The target is in pixels and counted from the monitor's own corner: each number of the region
    // is doubled, and the logical origin of 1000 is not added.
    EXPECT_EQ(recorder.target(), (PixelRect{200, 200, 400, 200}));
    // The pixel (2401, 300), rounded half away from zero, is the point (1201, 150).
    recorder.handle_event(MouseInput{2400.5, 300.4, 0});
    const auto got = take_steps(*steps);
    ASSERT_EQ(got.size(), 1u);
    // The point 1201 is 201 on this monitor and 101 into the region, and 101 / 200 = 0.505. Had
    // the pixel been cut to 2400 instead of rounded to 2401, the point would be 1200 and the
    // marker 0.5, so this value shows the rounding.
    EXPECT_FLOAT_EQ((*got[0].marker)[0], 0.505f);
    EXPECT_FLOAT_EQ((*got[0].marker)[1], 0.5f);
    // The picture has the region's size in pixels, 200 points at scale 2.
    EXPECT_EQ(jobs.try_recv()->picture.width, 400u);
}

TEST(Recorder, FindsNoMonitorAtAnotherOrigin) {
    auto clock = std::make_shared<FakeClock>();
    auto desktop = std::make_shared<FakeDesktop>(clock, capture::Point{0, 0}, 1000, 800);
    // The desktop sits at (0, 0) and the recorder asks for (1000, 0), so the lookup comes back
    // empty. The receiver of this channel is gone at once, which does no harm as nothing is sent.
    GuideRecorder recorder({channel<ShotJob>().sender, {}, std::make_shared<StepList>(),
                            std::make_shared<SharedBar>(), {1000, 0}, kRegion, true, true, desktop, clock});
    EXPECT_FALSE(recorder.find_monitor());
}

// Presses read through a real keymap, as the hooks read them: on a layout
// without Latin letters the keys of shortcuts are known by their place.
TEST(Recorder, KnowsShortcutsByTheKeysPlaceOnALayoutWithoutLatinLetters) {
    // Hides the outer Case inside this test. Empty titles mean that the press must leave no step.
    struct Case {
        const char* what;
        const char* layouts;
        const char* key;
        std::uint16_t state;
        std::vector<std::string> titles;
    };
    // AC05 and AB03 are the XKB names of the places where a US layout has G and C; the Russian
    // layout has Cyrillic letters there. In the last row the group bit in the state selects the
    // second layout of "us,ru", so the press is again read in Russian.
    const Case cases[] = {
        {"the guide's own shortcut is no step", "ru", "AC05", ControlMask | Mod1Mask, {}},
        {"Ctrl+C reads as C", "ru", "AB03", ControlMask, {"Press Ctrl+C"}},
        {"Ctrl+C on the second layout", "us,ru", "AB03", ControlMask | test_support::kGroup2, {"Press Ctrl+C"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        auto clock = std::make_shared<FakeClock>();
        auto desktop = std::make_shared<FakeDesktop>(clock, capture::Point{0, 0}, 1000, 800);
        auto steps = std::make_shared<StepList>();
        // The channel's receiver is dropped right here, so a picture has nowhere to go. The step
        // is expected all the same: it must not depend on an encoder being there.
        GuideRecorder recorder({channel<ShotJob>().sender, kDefaultShortcuts, steps, std::make_shared<SharedBar>(),
                                {0, 0}, kRegion, true, true, desktop, clock});
        ASSERT_TRUE(recorder.find_monitor());
        desktop->set_failing(true);  // the click lets the keys count and leaves no step
        recorder.handle_event(MouseInput{200, 150, 0});
        desktop->set_failing(false);
        const auto stroke = test_support::translate_key(c.layouts, c.key, c.state);
        ASSERT_TRUE(stroke);
        // The stroke passes through key_input, so the recorder gets a press built from a keymap
        // and not one with a label chosen by the test.
        recorder.handle_event(key_input(*stroke));
        std::vector<std::string> titles;
        for (const RecordedStep& step : take_steps(*steps)) titles.push_back(caption(step.action));
        EXPECT_EQ(titles, c.titles);
    }
}

// The loop on a thread of its own, over a real channel of events.
struct LoopRig {
    // Declared before the desktop, whose initializer reads it: members are set up in the order
    // they are declared.
    std::shared_ptr<FakeClock> clock = std::make_shared<FakeClock>();
    std::shared_ptr<FakeDesktop> desktop = std::make_shared<FakeDesktop>(clock, capture::Point{0, 0}, 1000, 800);
    SharedSteps steps = std::make_shared<StepList>();
    std::shared_ptr<std::atomic<bool>> stop = std::make_shared<std::atomic<bool>>(false);
    Channel<InputEvent> events = channel<InputEvent>();
    Channel<ShotJob> shots = channel<ShotJob>();

    // Can be called once per rig, since it moves the job sender and the event receiver out. The
    // test keeps the other ends, to send events and to read the jobs. An origin other than (0, 0)
    // makes the loop look for a monitor the desktop does not have.
    JoinHandle<void> start(capture::Point origin = {0, 0}) {
        GuideRecorder recorder({std::move(shots.sender), kDefaultShortcuts, steps, std::make_shared<SharedBar>(),
                                origin, kRegion, true, true, desktop, clock});
        // The lambda owns the recorder and the receiver and passes them on by move, which it could
        // not do without mutable. The stop flag is shared, so the test can set it before or after
        // the start.
        return spawn("guide-recorder", [r = std::move(recorder), e = std::move(events.receiver), s = stop]() mutable {
            guide_recorder_loop(std::move(r), std::move(e), s);
        });
    }
};

TEST(RecorderLoop, HandlesEventsQueuedBeforeTheStopAndShootsTheTypingLeft) {
    LoopRig rig;
    for (InputEvent e : std::vector<InputEvent>{MouseInput{200, 150, 0}, typed('q'), typed('u'),
                                                 combo("G", {.ctrl = true, .alt = true})})
        rig.events.sender.send(e);
    // Set before the thread exists, so the loop finds the stop already there with four events
    // waiting. It must still work through them before it ends.
    rig.stop->store(true);
    JoinHandle<void> thread = rig.start();
    ASSERT_TRUE(thread.join());
    const auto got = take_steps(*rig.steps);
    // The click and the typing. The fourth event is the program's own shortcut and adds no step.
    ASSERT_EQ(got.size(), 2u);
    EXPECT_EQ(got[1].action, type("qu"));
    std::vector<std::vector<std::uint64_t>> ids;
    while (auto job = rig.shots.receiver.try_recv()) ids.push_back(job->ids);
    // The encoder's channel closes with the recorder.
    EXPECT_EQ(rig.shots.receiver.try_recv().error(), TryRecvError::Disconnected);
    // The click, the first key of the typing, and the shot at the stop, which is due because 'u'
    // came after the last picture.
    EXPECT_EQ(ids, (std::vector<std::vector<std::uint64_t>>{{1}, {2}, {2}}));
}

TEST(RecorderLoop, EndsWhenTheHooksAreGone) {
    LoopRig rig;
    JoinHandle<void> thread = rig.start();
    rig.events.sender.send(MouseInput{200, 150, 0});
    // Drops the only sender while the stop flag stays false, so the closed channel is what ends
    // the loop and lets the join return. The click sent just before must still be handled.
    rig.events.sender = {};
    ASSERT_TRUE(thread.join());
    EXPECT_EQ(take_steps(*rig.steps).size(), 1u);
}

TEST(RecorderLoop, RecordsNothingWhenTheMonitorIsGone) {
    LoopRig rig;
    rig.events.sender.send(MouseInput{200, 150, 0});
    // Neither the stop flag nor a closed channel is used here: the loop has to end by itself when
    // it finds no monitor, and leave the queued click unhandled.
    JoinHandle<void> thread = rig.start({5000, 0});
    ASSERT_TRUE(thread.join());
    EXPECT_TRUE(take_steps(*rig.steps).empty());
    EXPECT_TRUE(rig.desktop->grabs().empty());
}

TEST(Recorder, NeverWritesTypedTextToTheLog) {
    test_support::LogCapture log("kivo::guide::recorder");
    // The lowest level lets every message through, so typed text in a trace line would be caught
    // as well.
    log::target("kivo::guide::recorder")->set_level(spdlog::level::trace);
    auto clock = std::make_shared<FakeClock>();
    auto desktop = std::make_shared<FakeDesktop>(clock, capture::Point{0, 0}, 1000, 800);
    auto [shots, jobs] = channel<ShotJob>();
    GuideRecorder recorder({shots, {}, std::make_shared<StepList>(), std::make_shared<SharedBar>(), {0, 0}, kRegion,
                            true, true, desktop, clock});
    ASSERT_TRUE(recorder.find_monitor());
    recorder.handle_event(MouseInput{200, 150, 0});  // the keys go to the window clicked in the region
    for (char c : std::string("quokka")) recorder.handle_event(typed(c));
    desktop->set_failing(true);  // the warnings of failed grabs are written now
    // Ends the run while grabs are refused, so the recorder has both the typed text at hand and a
    // failure to report.
    recorder.handle_event(named(KeyKindTag::Enter, "Enter"));
    recorder.handle_event(MouseInput{200, 150, 0});
    // Shows that the capture works and that the failure was written; without this the two checks
    // below would also pass on an empty log.
    EXPECT_NE(log.text().find("guide capture: the server refused the grab"), std::string::npos);
    EXPECT_EQ(log.text().find("quokka"), std::string::npos);
    // The start of the word catches a log line written part way through the typing, when the whole
    // word was not there yet.
    EXPECT_EQ(log.text().find("quo"), std::string::npos);
}

}  // namespace
}  // namespace kivo::guide
