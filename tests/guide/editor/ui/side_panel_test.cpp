/*
 * Drives the guide editor's side panel in toolkit frames and checks what each press does to the
 * document, the undo stack, the dirty flag and the reported outcome. The SidePanel fixture holds
 * the editor, and the harness draws the panel from it, so a test may change the editor directly
 * and let the next frame pick that up. Controls are located by widget id: one lookup finds a row
 * down the left side, a second goes across that row. Controls under "Page options" can be pressed
 * only after that heading has been clicked open. The last test needs no panel and checks the
 * wording for recorded actions.
 */
#include "guide/editor/ui/side_panel.hpp"

#include <gtest/gtest.h>

#include <fstream>
#include <optional>

#include "guide/editor/ui/panel_harness.hpp"
#include "guide/editor/ui/step_sections.hpp"
#include "guide/editor/ui/style_controls.hpp"
#include "guide/guide_fixtures.hpp"
#include "test_support/temp_dir.hpp"
#include "theme/widgets.hpp"

namespace kivo::guide::editor {
namespace {

using test::PanelHarness;

// The kind's button, the swatch and the segment ids, as the controls name them.
std::string marker_button(std::string_view label) { return "##marker-" + std::string(label); }
std::string swatch(std::string_view name) { return "##swatch-" + std::string(name); }
// A segment of a chooser whose ids sit under `group`, then its first label.
std::function<void()> segment_scope(const char* group, const char* first_label, int index) {
    // Dear ImGui hashes a label on top of the pushed ids, so these three must come in the same
    // order as in the chooser. They are not popped here, because the label's id has to be worked
    // out beneath them. The function copies the two pointers, not the text, so callers pass
    // literals.
    return [=] {
        ImGui::PushID(group);
        ImGui::PushID(first_label);
        ImGui::PushID(index);
    };
}

// The members are public because the tables below reach them through a SidePanel&, which protected
// access would not allow from a test's derived class.
class SidePanel : public ::testing::Test {
public:
    // An empty path means a page in the fixture's own folder, which is already built when this
    // body runs. A derived fixture passes another path, which need not exist.
    explicit SidePanel(std::filesystem::path page = {}) {
        if (page.empty()) page = dir / "guide.html";
        editor = std::make_unique<GuideEditor>(Waker(), page, guide::test::three_step_guide());
        // The last outcome other than None stays for the test to read.
        harness.emplace([this](shell::Gui& gui) {
            // The outcome is not cleared between presses, so a test that expects PanelOutcome{}
            // also shows that no earlier frame reported anything.
            if (PanelOutcome o = guide_editor_panel(gui, *editor); o != PanelOutcome{}) outcome = std::move(o);
        });
    }

    ImVec2 left(const std::string& label, const std::function<void()>& scope = {}) {
        return harness->find_down_left(harness->id_of(label, scope));
    }
    // `row` is a point already found on the same line, usually by left(); only controls on that
    // line can be found from it.
    ImVec2 across(ImVec2 row, const std::string& label, const std::function<void()>& scope = {}) {
        return harness->find_across(harness->id_of(label, scope), row);
    }
    // The right end of the seconds slider's rail, left of the value beside it.
    ImVec2 seconds_slider_end() {
        // Counts back from the panel's right edge: the margin, the room for the value, then 2
        // points more so that the press lands on the rail. The tests expect a press there to give
        // 12 seconds. Only the height comes from a lookup.
        const float value = theme::slider_width(0, theme::kSliderValueWidth);
        return ImVec2(PanelHarness::kWidth - PanelHarness::kMargin - value - 2, left("##seconds").y);
    }

    // Members are destroyed in reverse order, so the harness, whose callback uses the editor, goes
    // before the editor, and the folder goes last.
    test_support::TempDir dir;
    std::unique_ptr<GuideEditor> editor;
    std::optional<PanelHarness> harness;
    PanelOutcome outcome;
};

// One press on a style control: the style changes and one undo step is taken.
TEST_F(SidePanel, EachStyleControlMakesOneUndoStep) {
    // A copy, so that the presses below cannot change what the undone style is compared with.
    const Style before = editor->doc.style;
    struct Row {
        const char* what;
        std::function<ImVec2(SidePanel&)> locate;
        std::function<bool(const Style&)> changed;
    };
    // The rows build on each other: each changes one more field of the same style. A row must pick
    // a value other than the current one, or the press would take no undo step. The slider, for
    // instance, goes from 4 to 12 seconds.
    const Row rows[] = {
        {"marker kind Dot",
         [](SidePanel& t) { return t.across(t.left(marker_button("Ring")), marker_button("Dot")); },
         [](const Style& s) { return s.marker == MarkerKind::Dot; }},
        {"swatch Blue", [](SidePanel& t) { return t.across(t.left(swatch("Coral")), swatch("Blue")); },
         [](const Style& s) { return s.color == Rgb8{47, 128, 255}; }},
        {"size Large",
         [](SidePanel& t) {
             // Every segment is scoped by the chooser's first label, so "Large" is looked up under
             // "Small" with its own index, 2.
             return t.across(t.left("Small", segment_scope("marker-size", "Small", 0)), "Large",
                             segment_scope("marker-size", "Small", 2));
         },
         [](const Style& s) { return s.size == MarkerSize::Large; }},
        {"seconds slider", [](SidePanel& t) { return t.seconds_slider_end(); },
         [](const Style& s) { return s.seconds == 12.0f; }},
    };
    std::size_t steps = 0;
    for (const Row& row : rows) {
        SCOPED_TRACE(row.what);
        const ImVec2 at = row.locate(*this);
        harness->click(at);
        EXPECT_TRUE(row.changed(editor->doc.style));
        // The count goes up inside the check, which is fine because gtest evaluates each argument
        // once.
        EXPECT_EQ(editor->undo_stack.size(), ++steps);
        EXPECT_TRUE(editor->dirty);
        // Pressing again changes nothing more and takes no step.
        harness->click(at);
        EXPECT_EQ(editor->undo_stack.size(), steps);
    }
    // Undoes exactly the steps counted above, then compares the whole style, so a field that was
    // left changed would show.
    for (std::size_t i = 0; i < steps; ++i) editor->undo();
    EXPECT_EQ(editor->doc.style, before);
}

TEST_F(SidePanel, PageOptionsMakeOneUndoStepEach) {
    // The controls below are found only once this section is open, and it stays open for all the
    // rows.
    harness->click(left("Page options"));
    const struct {
        const char* what;
        std::function<ImVec2(SidePanel&)> locate;
        std::function<bool(const Style&)> changed;
    } rows[] = {
        {"autoplay", [](SidePanel& t) { return t.left("Play automatically##switch"); },
         [](const Style& s) { return !s.autoplay; }},
        {"loop", [](SidePanel& t) { return t.left("Start over after the last step##switch"); },
         [](const Style& s) { return s.loop; }},
        {"branding", [](SidePanel& t) { return t.left("Show \u201cMade with Kivo\u201d##switch"); },
         [](const Style& s) { return !s.branding; }},
        {"theme Dark",
         [](SidePanel& t) {
             // The chooser follows its label: look for it down the middle.
             const auto scope = [](int index) {
                 // This chooser has no group id of its own: its segments sit under the first
                 // label, "Auto", and then their index, so "Light" is 1 and "Dark" is 2.
                 return [index] {
                     ImGui::PushID("Auto");
                     ImGui::PushID(index);
                 };
             };
             // Searches down the panel's middle for "Light" to learn the row's height, then goes
             // across from there to "Dark".
             const ImVec2 row = t.harness->find(t.harness->id_of("Light", scope(1)),
                                                ImVec2(PanelHarness::kWidth / 2, PanelHarness::kMargin),
                                                ImVec2(PanelHarness::kWidth / 2, PanelHarness::kHeight));
             return t.across(row, "Dark", scope(2));
         },
         [](const Style& s) { return s.theme == PageTheme::Dark; }},
        {"quality Sharp",
         [](SidePanel& t) {
             // The size chooser also begins with "Small", so only the group id "quality" tells the
             // two apart.
             return t.across(t.left("Small", segment_scope("quality", "Small", 0)), "Sharp",
                             segment_scope("quality", "Small", 2));
         },
         [](const Style& s) { return s.quality == GuideQuality::Sharp; }},
    };
    std::size_t steps = 0;
    for (const auto& row : rows) {
        SCOPED_TRACE(row.what);
        // Each place is looked up just before its press. There is no second press as in the test
        // above, since a switch would turn back and take another step.
        harness->click(row.locate(*this));
        EXPECT_TRUE(row.changed(editor->doc.style));
        EXPECT_EQ(editor->undo_stack.size(), ++steps);
    }
}

TEST_F(SidePanel, ACaptionThenTheSliderMakeTwoUndoSteps) {
    const std::string caption = editor->doc.steps[0].title;
    // The caption field's id sits under a pushed 0, here with the first step selected.
    harness->click(left("##step-title", [] { ImGui::PushID(0); }));
    harness->type("Hi");  // the click put the cursor at the start
    EXPECT_EQ(editor->doc.steps[0].title, "Hi" + caption);
    EXPECT_EQ(editor->undo_stack.size(), 1u);  // two letters, one step

    harness->click(seconds_slider_end());
    EXPECT_EQ(editor->doc.style.seconds, 12.0f);
    ASSERT_EQ(editor->undo_stack.size(), 2u);

    // Steps come off newest first: the first undo takes the seconds from 12 back to 4 and leaves
    // "Hi" in the caption, the second takes "Hi" away.
    editor->undo();
    EXPECT_EQ(editor->doc.style.seconds, 4.0f);
    EXPECT_EQ(editor->doc.steps[0].title, "Hi" + caption);
    editor->undo();
    EXPECT_EQ(editor->doc.steps[0].title, caption);
}

TEST_F(SidePanel, ShowMarkerOnAStepWithoutMarkerPutsItInTheMiddle) {
    // Changed directly in the document, which takes no undo step, so the three undos at the end
    // lead back to this state without a marker.
    editor->doc.steps[0].marker.reset();
    const ImVec2 at = left("Show marker##switch");
    harness->click(at);
    ASSERT_TRUE(editor->doc.steps[0].marker);
    EXPECT_EQ(*editor->doc.steps[0].marker, (Marker{0.5f, 0.5f}));
    EXPECT_FALSE(editor->doc.steps[0].marker_hidden);
    EXPECT_EQ(editor->undo_stack.size(), 1u);
    EXPECT_TRUE(editor->dirty);

    // Off hides it where it is; on again shows it there.
    editor->doc.steps[0].marker = Marker{0.2f, 0.7f};
    harness->click(at);
    EXPECT_TRUE(editor->doc.steps[0].marker_hidden);
    EXPECT_EQ(*editor->doc.steps[0].marker, (Marker{0.2f, 0.7f}));
    harness->click(at);
    EXPECT_FALSE(editor->doc.steps[0].marker_hidden);
    EXPECT_EQ(*editor->doc.steps[0].marker, (Marker{0.2f, 0.7f}));
    // One step per press: placed in the middle, hidden, shown again. Moving the marker by hand in
    // between took none.
    EXPECT_EQ(editor->undo_stack.size(), 3u);

    editor->undo();
    editor->undo();
    editor->undo();
    EXPECT_FALSE(editor->doc.steps[0].marker);
}

TEST_F(SidePanel, UseForNewGuidesHandsOverTheStyleAndLeavesTheGuide) {
    // Set directly, so the guide is still not dirty and has nothing to undo. The checks below
    // therefore speak for the button alone.
    editor->doc.style.marker = MarkerKind::Hand;
    harness->click(left("Page options"));
    harness->click(left("Use for new guides##action"));
    EXPECT_EQ(outcome, (PanelOutcome{PanelOutcome::UseStyleForNewGuides{editor->doc.style}}));
    EXPECT_FALSE(editor->dirty);
    EXPECT_TRUE(editor->undo_stack.empty());
}

TEST_F(SidePanel, TheStepButtonsMoveDuplicateAndDelete) {
    // The second step is chosen so that "Move up" has somewhere to go; the frame after it draws
    // the panel for that step.
    editor->selected = 1;
    harness->frame();
    // The icon's character and the shortcut are part of the label and so of the id: changing
    // either in the panel means changing it here.
    const ImGuiID up = harness->id_of("##icon\uE5D8Move up (Alt+\u2191)");
    const ImVec2 row = harness->find_down_left(up);
    const ImVec2 dup = harness->find_across(harness->id_of("##icon\uE14DDuplicate"), row);
    const ImVec2 del = harness->find_across(harness->id_of("##icon\uE92EDelete step"), row);
    const std::string second = editor->doc.steps[1].title;

    harness->click(row);
    EXPECT_EQ(editor->doc.steps[0].title, second);
    EXPECT_EQ(editor->selected, 0u);
    harness->click(row);  // now on the first step: disabled
    EXPECT_EQ(editor->doc.steps[0].title, second);
    // The copy goes in after the first step and is selected, so the delete that follows removes
    // the copy and leaves three steps.
    harness->click(dup);
    EXPECT_EQ(editor->doc.steps.size(), 4u);
    EXPECT_EQ(editor->selected, 1u);
    harness->click(del);
    EXPECT_EQ(editor->doc.steps.size(), 3u);
    EXPECT_EQ(outcome, (PanelOutcome::done("Step deleted \u2014 Ctrl+Z to undo")));
    // Move, duplicate and delete took one step each; the press on the disabled button took none.
    EXPECT_EQ(editor->undo_stack.size(), 3u);
}

// The page's folder would be inside a plain file.
TEST_F(SidePanel, TheStepsPictureOpensForMarkingUpAndThePanelTurnsToItsTools) {
    editor->selected = 2;  // its edit holds earlier marks
    harness->frame();
    const ImGuiID title = harness->id_of("##guide-title");
    EXPECT_GT(harness->find_down_left(title).x, 0);
    harness->click(left("Edit picture##action\uE264"));
    ASSERT_TRUE(editor->picture_edit);
    EXPECT_EQ(editor->picture_edit->step, 2u);
    // With an earlier edit, the marking up starts from the untouched original, not from the step's
    // current picture. A step without an edit opens on its picture, as the next test shows.
    EXPECT_EQ(editor->picture_edit->opened_on, editor->doc.steps[2].edit->original);
    EXPECT_EQ(editor->picture_edit->editor->next_step, 3u);
    EXPECT_FALSE(editor->snapshot_field);
    // The guide's own fields are gone while the picture is marked up.
    EXPECT_LT(harness->find(title, ImVec2(22, PanelHarness::kMargin), ImVec2(22, PanelHarness::kHeight), 3, false).x,
              0);
    EXPECT_TRUE(editor->undo_stack.empty());
}

TEST_F(SidePanel, AStepWithoutEditOffersToMarkItUp) {
    harness->click(left("Mark up picture##action\uE264"));
    ASSERT_TRUE(editor->picture_edit);
    EXPECT_EQ(editor->picture_edit->step, 0u);
    EXPECT_EQ(editor->picture_edit->opened_on, editor->doc.steps[0].shot);
}

TEST_F(SidePanel, OnAOneStepGuideDeleteIsOffAndDuplicateWorks) {
    editor->doc.steps.resize(1);
    harness->frame();
    // "Move up" is disabled on the only step but can still be located, so it serves to find the
    // row.
    const ImVec2 row = harness->find_down_left(harness->id_of("##icon\uE5D8Move up (Alt+\u2191)"));
    harness->click(harness->find_across(harness->id_of("##icon\uE92EDelete step"), row));
    EXPECT_EQ(editor->doc.steps.size(), 1u);
    EXPECT_EQ(outcome, PanelOutcome{});
    harness->click(harness->find_across(harness->id_of("##icon\uE14DDuplicate"), row));
    EXPECT_EQ(editor->doc.steps.size(), 2u);
    EXPECT_EQ(editor->undo_stack.size(), 1u);
}

// The preview has to save the guide first, and here that save cannot succeed.
class UnwritablePage : public SidePanel {
protected:
    UnwritablePage() : SidePanel(blocked_page()) {}
    // Static, because it runs to supply the base constructor's argument, before any member of the
    // fixture exists. The folder is static too, so it outlives the call.
    static std::filesystem::path blocked_page() {
        static test_support::TempDir blocked;
        // The temporary stream closes at the end of this statement, leaving a plain file where a
        // folder would be needed. That blocks the save whatever rights the user has.
        std::ofstream(blocked / "file") << "x";
        return blocked / "file" / "guide.html";
    }
};

TEST_F(UnwritablePage, PreviewReportsTheFailedSaveAndOpensNothing) {
    harness->click(left("Preview##action\uE89E"));
    const auto* notice = std::get_if<PanelOutcome::Notice>(&outcome.v);
    ASSERT_NE(notice, nullptr);
    EXPECT_TRUE(notice->text.starts_with("Couldn't save the guide: ")) << notice->text;
    // Longer than the fixed beginning, so some reason follows it.
    EXPECT_GT(notice->text.size(), std::string("Couldn't save the guide: ").size());
}

TEST(RecordedAction, TextFollowsTheAction) {
    // The right button wins over the count, so two right clicks are still "right-click". For the
    // other buttons a count of 2 or more reads "double-click", so 3 does too. Typed text is not
    // repeated, only the key that ended it, if there was one.
    const struct {
        Action action;
        const char* text;
    } table[] = {
        {{Action::Click{MouseButton::Right, 2}}, "Recorded: right-click"},
        {{Action::Click{MouseButton::Right, 1}}, "Recorded: right-click"},
        {{Action::Click{MouseButton::Left, 1}}, "Recorded: click"},
        {{Action::Click{MouseButton::Middle, 2}}, "Recorded: double-click"},
        {{Action::Click{MouseButton::Left, 3}}, "Recorded: double-click"},
        {{Action::Key{"Ctrl+Shift+S"}}, "Recorded: Ctrl+Shift+S"},
        {{Action::Type{"hello", std::nullopt}}, "Recorded: typing"},
        {{Action::Type{"hello", "Enter"}}, "Recorded: typing, then Enter"},
        {{Action::Type{"x", "Tab"}}, "Recorded: typing, then Tab"},
    };
    for (const auto& row : table) EXPECT_EQ(recorded_action_text(row.action), row.text);
}

}  // namespace
}  // namespace kivo::guide::editor
