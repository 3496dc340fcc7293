// The guide's Export menu and Preview in headless frames, and the two export
// actions against real files in a private folder.

#include <gtest/gtest.h>
#include <imgui_internal.h>
#include <sys/stat.h>

#include <fstream>
#include <variant>

#include "core/atomic_file.hpp"
#include "guide/editor/ui/export_menu.hpp"
#include "guide/editor/ui/guide_ui_harness.hpp"
#include "guide/packed_file.hpp"

namespace kivo::guide::editor {
namespace {

namespace fs = std::filesystem;
using testing::guide_of;
using testing::titles;

// Runs the two export actions against real files in temporary folders, and the menu in headless
// frames. An export has two halves: an ask function either fills an ExportQuestion or returns an
// outcome that ends it, and finish_export later takes the path the user chose. Dialog plays the
// host between the halves; the file tests join them through asked_and_answered, while the frame
// tests get their question by clicking a menu entry. Results are judged by the notice text and by
// what the folders and files then hold.
std::string contents(const fs::path& file) {
    auto bytes = read_file(file);
    // A failed read comes back as its error in angle brackets, so a comparison with the expected
    // text fails and prints the reason.
    return bytes ? *bytes : "<" + bytes.error().full() + ">";
}

// The temporary stream is closed at the end of the statement, so the bytes are in the file before
// the next line reads it. Binary mode keeps them exactly as given.
void write(const fs::path& file, const std::string& text) { std::ofstream(file, std::ios::binary) << text; }

// Directory order is unspecified, so the names are sorted to compare with a fixed list. Every
// entry counts, which is how a leftover temporary file would show.
std::vector<std::string> names_in(const fs::path& folder) {
    std::vector<std::string> out;
    for (const auto& entry : fs::directory_iterator(folder)) out.push_back(entry.path().filename().string());
    std::sort(out.begin(), out.end());
    return out;
}

// An outcome of another kind gives a placeholder instead of an empty string, so a test expecting a
// notice fails with a readable message.
std::string notice_of(const PanelOutcome& outcome) {
    const auto* notice = std::get_if<PanelOutcome::Notice>(&outcome.v);
    return notice ? notice->text : "<no notice>";
}

// A save dialog that notes what it was asked and gives a set answer.
struct Dialog {
    std::vector<std::string> asked;  // "name|filter|extension"
    // Empty stands for a cancelled dialog, and it is the default: a test that sets no answer
    // cancels each export it starts.
    std::optional<fs::path> answer;
    // The host's part: the question shown, the export finished with the answer.
    PanelOutcome answer_question(GuideEditor& editor, const ExportQuestion& question) {
        const SaveQuestion& q = question.question;
        asked.push_back(q.suggested_name + "|" + q.filter_name + "|" + q.extension);
        // The whole ExportQuestion goes back, not just the SaveQuestion inside it that was shown.
        return finish_export(editor, question, answer);
    }
};

// An export as the menu entry asks it and the host answers it a frame later.
using Ask = PanelOutcome (*)(GuideEditor&, std::optional<ExportQuestion>&);
PanelOutcome asked_and_answered(Ask ask, GuideEditor& editor, Dialog& dialog) {
    std::optional<ExportQuestion> question;
    PanelOutcome told = ask(editor, question);
    // No question means the export ended while asking, for instance because the guide could not be
    // saved. Its outcome is the result, and the dialog's list of questions stays as it was.
    if (!question) return told;
    EXPECT_EQ(told, PanelOutcome{}) << "a question comes alone";
    return dialog.answer_question(editor, *question);
}
PanelOutcome export_web_page(GuideEditor& editor, Dialog& dialog) {
    return asked_and_answered(ask_web_page, editor, dialog);
}
PanelOutcome export_editable_guide(GuideEditor& editor, Dialog& dialog) {
    return asked_and_answered(ask_editable_guide, editor, dialog);
}

// Exports go to `out` while the guide's own page lies beside it in `dir`, so a listing of `out`
// shows only what an export or the test put there.
class GuideExport : public ::testing::Test {
protected:
    GuideExport() {
        editor.doc.title = "My guide";
        fs::create_directory(out);
    }
    // The page as the editor last saved it.
    std::string saved_page() {
        // EXPECT rather than ASSERT, because a fatal assertion returns without a value and cannot
        // be used in a function that returns one.
        EXPECT_TRUE(editor.save_now());
        return contents(editor.page_path);
    }

    // Declared first because `out` and `editor` are initialised from it, which also makes it
    // outlive both of them.
    test_support::TempDir dir;
    fs::path out = dir / "out";
    GuideEditor editor{Waker{}, dir / "Guide page.html", guide_of(2)};
    Dialog dialog;
};

TEST_F(GuideExport, TheWebPageIsSavedThenCopiedWholeUnderExactlyTheChosenName) {
    editor.doc.steps[1].title = "changed since the last save";
    // The title is set straight on the document, so the dirty flag has to be set by hand for the
    // editor to see a change.
    editor.dirty = true;
    // There is no extension here, and the web page export must not add one. The editable export
    // does add its own.
    dialog.answer = out / "copy";
    const PanelOutcome outcome = export_web_page(editor, dialog);
    EXPECT_EQ(dialog.asked, std::vector<std::string>{"My guide.html|Web page|html"});
    EXPECT_EQ(notice_of(outcome), "Saved copy");
    const std::string page = contents(editor.page_path);
    EXPECT_NE(page.find("changed since the last save"), std::string::npos) << "the copy is of the guide as it is now";
    EXPECT_EQ(contents(out / "copy"), page);
    EXPECT_EQ(names_in(out), std::vector<std::string>{"copy"}) << "no temporary is left behind";

    // Changed while the dialog was open: the copy has the change.
    std::optional<ExportQuestion> question;
    // The two halves are run separately here, so that the guide can change between the question
    // and its answer.
    EXPECT_EQ(ask_web_page(editor, question), PanelOutcome{});
    ASSERT_TRUE(question);
    editor.doc.steps[1].title = "changed while the dialog was open";
    editor.dirty = true;
    EXPECT_EQ(notice_of(dialog.answer_question(editor, *question)), "Saved copy");
    EXPECT_NE(contents(out / "copy").find("changed while the dialog was open"), std::string::npos);
}

TEST_F(GuideExport, AFileAtTheChosenNameIsReplacedByARename) {
    const std::string page = saved_page();
    // Twice the page's length, so that old bytes left after the end of a shorter new page would be
    // noticed.
    write(out / "old.html", std::string(page.size() * 2, 'x'));
    // Renamed over, not written into: another name of the old file keeps it.
    fs::create_hard_link(out / "old.html", out / "other name");
    dialog.answer = out / "old.html";
    EXPECT_EQ(notice_of(export_web_page(editor, dialog)), "Saved old.html");
    EXPECT_EQ(contents(out / "old.html"), page);
    EXPECT_EQ(contents(out / "other name"), std::string(page.size() * 2, 'x'));
    EXPECT_EQ(names_in(out), (std::vector<std::string>{"old.html", "other name"}));
}

// Choosing the guide's own page, under its name or another name for the
// same file, copies nothing: the page keeps its file and every byte.
TEST_F(GuideExport, ChoosingTheGuidesOwnPageCopiesNothingAndSucceeds) {
    // Saved up front, so the inode and bytes compared below belong to a page with no change
    // waiting to be written.
    const std::string page = saved_page();
    fs::create_hard_link(editor.page_path, out / "linked.html");
    fs::create_symlink(editor.page_path, out / "symlink.html");
    // One file reached in four ways. Comparing path text would miss the links, and no resolving of
    // paths leads from the hard link to the page, so only the identity of the file itself can
    // tell.
    const fs::path names[] = {editor.page_path, dir / "out" / ".." / "Guide page.html", out / "linked.html",
                              out / "symlink.html"};
    for (const fs::path& name : names) {
        struct stat before {};
        ASSERT_EQ(::stat(editor.page_path.c_str(), &before), 0);
        dialog.answer = name;
        EXPECT_EQ(notice_of(export_web_page(editor, dialog)), "Saved " + name.filename().string()) << name;
        struct stat after {};
        ASSERT_EQ(::stat(editor.page_path.c_str(), &after), 0);
        // Replacing the page by a rename would give it a new inode even if the bytes were equal.
        EXPECT_EQ(after.st_ino, before.st_ino) << name << ": the page was not rewritten";
        EXPECT_EQ(contents(editor.page_path), page) << name;
        // A rename onto the symbolic link would have turned it into a regular file.
        EXPECT_TRUE(fs::is_symlink(out / "symlink.html")) << name;
        // The two names are the page and linked.html; a symbolic link does not count. Replacing
        // either one would drop the count to 1.
        EXPECT_EQ(fs::hard_link_count(editor.page_path), 2u) << name;
    }
}

TEST_F(GuideExport, ACancelledDialogWritesNothingAndSaysNothing) {
    dialog.answer.reset();
    EXPECT_EQ(export_web_page(editor, dialog), PanelOutcome{});
    EXPECT_EQ(export_editable_guide(editor, dialog), PanelOutcome{});
    EXPECT_EQ(dialog.asked.size(), 2u);
    // The page's own place is outside `out`, so whether the guide itself was saved does not matter
    // here.
    EXPECT_TRUE(names_in(out).empty());
}

TEST_F(GuideExport, FailuresAreToldAndChangeNothing) {
    // A regular file standing where a folder is needed makes each path below it fail with "Not a
    // directory". Unlike permission bits, this also works when the tests run as root.
    write(dir / "a file", "x");
    dialog.answer = dir / "a file" / "copy.html";
    const std::string copy_told = notice_of(export_web_page(editor, dialog));
    EXPECT_TRUE(copy_told.starts_with("Couldn't save the copy: ")) << copy_told;
    EXPECT_NE(copy_told.find("Not a directory"), std::string::npos) << "the system's reason is told: " << copy_told;
    dialog.answer = dir / "a file" / "copy.kivoguide";
    const std::string told = notice_of(export_editable_guide(editor, dialog));
    EXPECT_TRUE(told.starts_with("Couldn't save the guide: ")) << told;
    EXPECT_NE(told.find("Not a directory"), std::string::npos) << told;
    EXPECT_EQ(contents(dir / "a file"), "x");
}

TEST(GuideExportUnsaved, AGuideThatCannotBeSavedIsNotCopiedAndTheDialogNeverOpens) {
    test_support::TempDir dir;
    write(dir / "file", "x");
    // The page's parent is a regular file, so saving the guide must fail.
    GuideEditor editor(Waker{}, dir / "file" / "guide.html", guide_of(1));
    Dialog dialog;
    // A usable answer is ready, so the missing copy shows that the export stopped before the
    // dialog and not because of a bad destination.
    dialog.answer = dir / "copy.html";
    const std::string told = notice_of(export_web_page(editor, dialog));
    EXPECT_TRUE(told.starts_with("Couldn't save the guide: ")) << told;
    EXPECT_TRUE(dialog.asked.empty());
    EXPECT_FALSE(fs::exists(dir / "copy.html"));
}

// The chosen name gets ".kivoguide" unless it has it in some letter case; the
// file holds the guide in memory, unsaved changes included, and opens again.
TEST_F(GuideExport, TheEditableGuideIsWrittenUnderAGuideFileNameAndOpensWithTheSameSteps) {
    editor.doc.steps[0].title = "not saved yet";
    // Another extension is replaced, not added to: "other.txt" becomes "other.kivoguide", not
    // "other.txt.kivoguide". "upper.KIVOGUIDE" already matches apart from letter case and keeps
    // its spelling.
    const struct {
        const char* chosen;
        const char* written;
    } table[] = {
        {"plain", "plain.kivoguide"},
        {"upper.KIVOGUIDE", "upper.KIVOGUIDE"},
        {"other.txt", "other.kivoguide"},
        {"page.html", "page.kivoguide"},
    };
    for (const auto& row : table) {
        dialog.answer = out / row.chosen;
        const PanelOutcome outcome = export_editable_guide(editor, dialog);
        EXPECT_EQ(notice_of(outcome), std::string("Saved ") + row.written + " \u2014 it opens in Kivo with Open image\u2026");
        auto bytes = read_file(out / row.written);
        // Fatal, because the bytes are dereferenced just below.
        ASSERT_TRUE(bytes) << row.written;
        auto doc = read_packed_guide(
            std::span(reinterpret_cast<const std::uint8_t*>(bytes->data()), bytes->size()));
        ASSERT_TRUE(doc) << doc.error().full();
        EXPECT_EQ(doc->title, "My guide");
        ASSERT_EQ(doc->steps.size(), 2u);
        EXPECT_EQ(doc->steps[0].title, "not saved yet");
        EXPECT_EQ(doc->steps[1].title, "step 1");
        // Equal hashes show that the picture came through the file along with the titles.
        EXPECT_EQ(doc->steps[1].shot->hash, editor.doc.steps[1].shot->hash);
    }
    EXPECT_EQ(dialog.asked[0], "My guide.kivoguide|Editable Kivo guide|kivoguide");
    EXPECT_FALSE(fs::exists(editor.page_path)) << "exporting the file does not save the guide";
    EXPECT_EQ(names_in(out), (std::vector<std::string>{"other.kivoguide", "page.kivoguide", "plain.kivoguide",
                                                       "upper.KIVOGUIDE"}));
}

// The dialog asked about replacing the name it gave back, not the one made
// from it: a file under the made name is kept and the user told.
TEST_F(GuideExport, AFileUnderTheMadeNameIsNotReplacedUnasked) {
    write(out / "mine.kivoguide", "someone's guide");
    // A link to nothing: a check that follows links would call this name free. The export has to
    // notice the link itself, and `nowhere` must not come into being through it.
    fs::create_symlink(out / "nowhere", out / "dangling.kivoguide");
    const struct {
        const char* chosen;
        const char* notice;
    } table[] = {
        {"mine", "Couldn't save the guide: mine.kivoguide already exists"},
        {"mine.txt", "Couldn't save the guide: mine.kivoguide already exists"},
        {"dangling", "Couldn't save the guide: dangling.kivoguide already exists"},
    };
    for (const auto& row : table) {
        dialog.answer = out / row.chosen;
        EXPECT_EQ(export_editable_guide(editor, dialog), PanelOutcome::failed(row.notice)) << row.chosen;
    }
    EXPECT_EQ(contents(out / "mine.kivoguide"), "someone's guide");
    EXPECT_FALSE(fs::exists(out / "nowhere"));

    // Chosen as it is, the dialog has asked: the file is replaced.
    dialog.answer = out / "mine.kivoguide";
    EXPECT_TRUE(notice_of(export_editable_guide(editor, dialog)).starts_with("Saved mine.kivoguide"));
    // The header shows that a real guide took the place of the plain text written above.
    EXPECT_TRUE(contents(out / "mine.kivoguide").starts_with("KIVO-GUIDE 1\n"));
}

TEST(GuideExportNames, AnUntitledGuideIsProposedUnderItsPageName) {
    test_support::TempDir dir;
    // An untitled guide takes its page's name, so "Guide 1.html" proposes "Guide 1". "Report.HTML"
    // already ends as a web page in another letter case and is kept, while the editable name adds
    // its extension to the whole title. The slash in "a/b" cannot stand in a file name and becomes
    // a space.
    const struct {
        const char* title;
        const char* page;
        const char* web;
        const char* editable;
    } table[] = {
        {"Untitled guide", "Guide 1.html", "Guide 1.html|Web page|html", "Guide 1.kivoguide|Editable Kivo guide|kivoguide"},
        {"Report.HTML", "g.html", "Report.HTML|Web page|html", "Report.HTML.kivoguide|Editable Kivo guide|kivoguide"},
        {"a/b", "g.html", "a b.html|Web page|html", "a b.kivoguide|Editable Kivo guide|kivoguide"},
    };
    for (const auto& row : table) {
        GuideEditor editor(Waker{}, dir / row.page, guide_of(1));
        editor.doc.title = row.title;
        Dialog dialog;
        // The dialog has no answer, so both exports are cancelled once their questions are noted.
        export_web_page(editor, dialog);
        export_editable_guide(editor, dialog);
        EXPECT_EQ(dialog.asked, (std::vector<std::string>{row.web, row.editable})) << row.title;
    }
}

// ---- the menu in frames

class ExportMenu : public ::testing::Test {
protected:
    ExportMenu() { editor.doc.title = "My guide"; }

    // The outcome and the question are members, so what a click leaves in them can be read after
    // its frame has ended.
    void ui(shell::Gui& gui) { guide_export_menu(gui, editor, slot, question); }
    void frame() { h.frame([&](shell::Gui& gui) { ui(gui); }); }
    // Where the pointer is over the item `label`: along the top bar's row,
    // or down the open menu `window`; (-1, -1) when it is not there.
    ImVec2 find(const std::string& label, ImGuiWindow* window = nullptr) {
        // The bar is searched from left to right at height 25, and a menu downwards 30 points in
        // from its left edge. `s` grows by 3, so at s = 6 the pointer is 6 points along.
        const ImVec2 from = window ? ImVec2(window->Pos.x + 30, window->Pos.y) : ImVec2(0, 25);
        const ImVec2 step = window ? ImVec2(0, 3) : ImVec2(3, 0);
        const float length = window ? window->Size.y : 600;
        for (float s = 0; s < length; s += 3) {
            const ImVec2 at(from.x + step.x * s / 3, from.y + step.y * s / 3);
            h.pointer(at);
            // ImGui works out the hovered item while the items are drawn, so a frame must follow
            // each pointer move before HoveredId is read.
            frame();
            ImGuiWindow* in = window ? window : ImGui::FindWindowByName("harness");
            // An item's id is hashed from its full label, with the part after "##", seeded by the
            // window that holds it. The label must therefore be looked up in the menu's window or
            // in the harness window, whichever is searched.
            if (GImGui->HoveredId != 0 && GImGui->HoveredId == in->GetID(label.c_str())) return at;
        }
        return ImVec2(-1, -1);
    }
    void click(ImVec2 at) {
        h.click(at, [&](shell::Gui& gui) { ui(gui); });
        // The pointer is parked far from the bar, and one more frame runs, so the next check sees
        // neither a hover nor the click's own frame.
        h.pointer(ImVec2(590, 390));
        frame();
    }
    // Null also when a popup has been opened but not yet drawn, since ImGui fills in its window
    // only once the popup begins.
    ImGuiWindow* open_popup() { return GImGui->OpenPopupStack.empty() ? nullptr : GImGui->OpenPopupStack[0].Window; }

    // The search along the bar and the parking place of the pointer in click() rely on this size.
    kivo::test::WidgetHarness h{true, ImVec2(600, 400)};
    test_support::TempDir dir;
    GuideEditor editor{Waker{}, dir / "page.html", guide_of(2)};
    Dialog dialog;
    PanelOutcome slot;
    std::optional<ExportQuestion> question;
};

// Export opens a menu of both entries; an entry closes it and asks for the
// dialog with its name and filter; the answer is written and told.
TEST_F(ExportMenu, ExportOpensTheMenuAndEachEntryAsksItsDialog) {
    const struct {
        const char* label;
        const char* chosen;
        const char* asked;
        const char* notice;
    } table[] = {
        {"Web page (.html)##action", "copy.html", "My guide.html|Web page|html", "Saved copy.html"},
        {"Editable guide (.kivoguide)##action", "copy",
         "My guide.kivoguide|Editable Kivo guide|kivoguide",
         "Saved copy.kivoguide \u2014 it opens in Kivo with Open image\u2026"},
    };
    const ImVec2 button = find("Export##tool\uE6B8");
    ASSERT_GE(button.x, 0) << "Export is a clickable tile";
    // A tile that is not found gives -1, so this fails for a missing Preview as well as for one to
    // the left.
    EXPECT_GE(find("Preview##tool\uE89E").x, button.x) << "Preview, clickable, beside it";
    for (const auto& row : table) {
        // Both rows share one editor and one dialog, so what the previous row left is cleared
        // first.
        dialog.asked.clear();
        dialog.answer = dir / row.chosen;
        slot = {};
        question.reset();
        EXPECT_EQ(open_popup(), nullptr);
        click(button);
        ImGuiWindow* menu = open_popup();
        ASSERT_NE(menu, nullptr) << "a click on Export opens its menu";
        EXPECT_GE(menu->Size.x, 260) << "the menu is at least 260 points wide";
        // The search moves the pointer down over the menu's entries, which is what lets the check
        // below tell hovering from clicking.
        const ImVec2 entry = find(row.label, menu);
        ASSERT_GE(entry.x, 0) << row.label;
        EXPECT_GT(entry.y, button.y) << "the menu hangs under the button";
        EXPECT_FALSE(question) << "hovering asks nothing";
        click(entry);
        EXPECT_EQ(open_popup(), nullptr) << "the entry closed the menu";
        ASSERT_TRUE(question) << row.label;
        EXPECT_EQ(slot, PanelOutcome{}) << "nothing is told before the answer";
        slot = dialog.answer_question(editor, *question);
        EXPECT_EQ(dialog.asked, std::vector<std::string>{row.asked});
        EXPECT_EQ(notice_of(slot), row.notice);
    }
    EXPECT_TRUE(fs::exists(dir / "copy.html"));
    EXPECT_TRUE(fs::exists(dir / "copy.kivoguide"));
}

TEST(ExportMenuUnsaved, PreviewOfAGuideThatCannotBeSavedIsToldAndOpensNothing) {
    kivo::test::WidgetHarness h{true, ImVec2(600, 400)};
    test_support::TempDir dir;
    write(dir / "file", "x");
    GuideEditor editor(Waker{}, dir / "file" / "guide.html", guide_of(1));
    PanelOutcome slot;
    std::optional<ExportQuestion> question;
    const auto ui = [&](shell::Gui& gui) { guide_export_menu(gui, editor, slot, question); };
    // Walks the bar until something is told or the right edge is reached; if Preview is never met,
    // the slot stays empty and the checks below fail.
    for (float x = 2; x < 600 && slot == PanelOutcome{}; x += 6) {
        h.pointer(ImVec2(x, 25));
        bool over = false;
        h.frame([&](shell::Gui& gui) {
            ui(gui);
            // Read inside the frame, because ImGui::GetID hashes with the window being drawn at
            // that moment.
            over = GImGui->HoveredId == ImGui::GetID("Preview##tool\uE89E");
        });
        // The click comes after the frame has ended, since it draws frames of its own with `ui`.
        if (over) h.click(ImVec2(x, 25), ui);
    }
    const std::string told = notice_of(slot);
    EXPECT_TRUE(told.starts_with("Couldn't save the guide: ")) << told;
    EXPECT_FALSE(question);
}

}  // namespace
}  // namespace kivo::guide::editor
