/*
 * Lays out three framed groups of the top bar and turns clicks into either a direct call on the
 * editor or a request in a MenuOutcome. Undo, redo and copy run at once; paste, resize, rotate and
 * export only fill in the outcome, which show_menus creates empty for each call and the host acts
 * on afterwards. An export therefore takes two steps: the menu row leaves a SaveQuestion, and
 * finish_export later writes the file once a path has been chosen. Editor::busy is read again on
 * each call to disable the bar's buttons.
 */
#include "editor/ui/menus.hpp"

#include <cmath>
#include <string>

#include "editor/image_menus.hpp"
#include "editor/render/render_picture.hpp"
#include "editor/ui/menu_controls.hpp"
#include "editor/ui/ui_text.hpp"
#include "platform/file_dialogs.hpp"
#include "theme/fonts_setup.hpp"
#include "theme/popups.hpp"
#include "theme/widgets.hpp"

namespace kivo::editor {

namespace {

using theme::Rgb;

std::string size_text(std::uint32_t w, std::uint32_t h) {
    return std::to_string(w) + " × " + std::to_string(h) + " px";
}

// A group drawn on a rounded frame: 4 points of margin, radius 15, #11141A
// with a 1-point #282D38 outline.
template <typename F>
void framed_group(F&& contents) {
    // The frame's size is known only after the contents are laid out, yet it must lie beneath
    // them. The contents therefore go to channel 1 and the frame to channel 0 afterwards, and the
    // merge puts channel 0 first. The contents must not split the same draw list again, as a split
    // cannot be nested.
    constexpr float kMargin = 4;
    ImDrawList* p = ImGui::GetWindowDrawList();
    p->ChannelsSplit(2);
    p->ChannelsSetCurrent(1);
    const ImVec2 start = ImGui::GetCursorScreenPos();
    ImGui::BeginGroup();
    ImGui::SetCursorScreenPos(ImVec2(start.x + kMargin, start.y + kMargin));
    ImGui::BeginGroup();
    contents();
    ImGui::EndGroup();
    // Read straight after the inner EndGroup: the Dummy below becomes the last item and would
    // change the answer.
    const ImVec2 inner_max = ImGui::GetItemRectMax();
    // The dummy stretches the outer group over the right and bottom margin, so that the next
    // SameLine starts from the frame's edge and not from the contents'.
    ImGui::SetCursorScreenPos(ImVec2(inner_max.x, inner_max.y));
    ImGui::Dummy(ImVec2(kMargin, kMargin));
    ImGui::EndGroup();
    p->ChannelsSetCurrent(0);
    const ImVec2 end(inner_max.x + kMargin, inner_max.y + kMargin);
    p->AddRectFilled(start, end, Rgb{0x11, 0x14, 0x1A}.u32(), 15);
    p->AddRect(ImVec2(start.x + 0.5f, start.y + 0.5f), ImVec2(end.x - 0.5f, end.y - 0.5f), Rgb{0x28, 0x2D, 0x38}.u32(),
               15, 0, 1);
    p->ChannelsMerge();
}

// The popup of a top-bar button, under it.
template <typename Contents>
void popup_under(shell::Gui& gui, const char* id, const theme::Response& r, Contents contents) {
    theme::toggled_popup(gui, id, r, ImVec2(r.min.x, r.max.y + 4), contents);
}

// Items in a top-bar box stand this far apart.
constexpr float kItemGap = 2;

void next_item() { ImGui::SameLine(0, kItemGap); }

void undo_redo_buttons(shell::Gui& gui, Editor& e) {
    const bool idle = !e.busy();
    // Each button needs both an idle editor and something on its own stack, so undo and redo can
    // be disabled separately.
    const theme::Response undo =
        theme::toolbar_button(gui, ui::glyph(0xE166), "Undo", false, idle && !e.undo_stack.empty());
    if (undo.hovered) ui::tooltip("Undo (Ctrl+Z)");
    if (undo.clicked) e.undo();
    next_item();
    const theme::Response redo =
        theme::toolbar_button(gui, ui::glyph(0xE15A), "Redo", false, idle && !e.redo_stack.empty());
    if (redo.hovered) ui::tooltip("Redo (Ctrl+Shift+Z)");
    if (redo.clicked) e.redo();
}

// The Rotate button: a toolbar button with a painted turn arrow.
theme::Response rotate_button(shell::Gui& gui, bool enabled) {
    ImFont* font = gui.fonts().font(theme::kMedium, 11);
    const float label_w = ui::text_box(font, 11, "Rotate").x;
    // The width follows the label with 8 points on each side but never falls below 50, the
    // button's height.
    const theme::Response r =
        theme::allocate_item("Rotate##toolbar", ImVec2(std::max(label_w + 16, 50.0f), 50), enabled);
    // The hover amount serves both as the opacity of the background and as the blend between the
    // resting and hovered colours, so the three change together.
    const float v = theme::hover_amount(gui, shell::Id::from_raw(r.id).with("hover"), r.hovered);
    ImDrawList* p = ImGui::GetWindowDrawList();
    if (v > 0) p->AddRectFilled(r.min, r.max, theme::SURFACE_HOVER.u32(v), 11);
    // While held, icon and label move down one point together; the background stays.
    const float nudge = r.held ? 1 : 0;
    const float cx = (r.min.x + r.max.x) / 2;
    // Faint while it waits, as the toolbar's other buttons.
    const ImU32 icon = enabled ? theme::mix(theme::TEXT_MUTED, theme::TEXT, v).u32() : theme::TEXT_FAINT.u32(0.5f);
    const ImU32 label = enabled ? theme::mix(Rgb{196, 201, 214}, theme::TEXT, v).u32() : theme::TEXT_FAINT.u32(0.6f);
    turn_arrow_icon(p, ImVec2(cx, r.min.y + 17 + nudge), 8, icon, true);
    const ImVec2 box = ui::text_box(font, 11, "Rotate");
    p->AddText(font, 11, ImVec2(cx - box.x / 2, r.max.y - 5 - box.y + nudge), label, "Rotate");
    if (r.hovered) ui::tooltip("Turn the whole image a quarter turn, with everything on it");
    return r;
}

void image_toolbar(shell::Gui& gui, Editor& e, MenuOutcome& outcome) {
    const bool idle = !e.busy();
    const theme::Response paste = theme::toolbar_button(gui, ui::glyph(0xE14F), "Paste", false, idle);
    if (paste.hovered) ui::tooltip("Paste an image from the clipboard onto the canvas (Ctrl+V)");
    if (paste.clicked) outcome.paste_asked = true;
    next_item();
    const theme::Response grab = theme::toolbar_button(gui, ui::glyph(0xE5FA), "Grab text", false, idle);
    if (grab.hovered) ui::tooltip("Recognize text in this image");
    // Renders in this frame, on the calling thread, so the outcome holds a finished image with
    // annotations and effects, independent of later edits.
    if (grab.clicked) outcome.grab_text = render::render_picture(*e.picture, e.annotations, e.effects);
    next_item();
    const theme::Response resize = theme::toolbar_button(gui, ui::glyph(0xE433), "Resize", false, idle);
    if (resize.hovered) ui::tooltip("Change the image's size in pixels, and so what Copy, Save and Export produce");
    popup_under(gui, "resize-menu", resize, [&] { resize_image_menu(gui, e, outcome); });
    next_item();
    const theme::Response rotate = rotate_button(gui, idle);
    popup_under(gui, "rotate-menu", rotate, [&] { rotate_image_menu(gui, e, outcome); });
}

void export_group(shell::Gui& gui, Editor& e, MenuOutcome& outcome) {
    const bool idle = !e.busy();
    const theme::Response exp = theme::toolbar_button(gui, ui::glyph(0xE6B8), "Export", false, idle);
    if (exp.hovered) ui::tooltip("Save a copy in another format");
    popup_under(gui, "export-menu", exp, [&] { export_as_menu(gui, e, outcome); });
    next_item();
    const theme::Response copy = theme::toolbar_button(gui, ui::glyph(0xE14D), "Copy", true, idle);
    if (copy.hovered) ui::tooltip("Copy image (Ctrl+C)");
    // Copy needs no answer from the user, so it runs here and only its notice goes to the host.
    if (copy.clicked) outcome.notice = e.copy_picture();
}

}  // namespace

platform::FileDialog with_filter(platform::FileDialog dialog, const SaveQuestion& question) {
    // Replaces the dialog's filter with a single pattern: the extension is stored without its dot,
    // so "png" becomes "*.png". The dialog is taken by value, which leaves the caller's own
    // untouched.
    dialog.filter = {question.filter_name, {"*." + question.extension}};
    return dialog;
}

std::optional<Notice> finish_export(Editor& e, const SaveQuestion& asked,
                                    const std::optional<std::filesystem::path>& chosen) {
    if (!chosen) return std::nullopt;
    // Only the path is passed on, not the format asked for, so a name typed without an extension
    // must get one here. An extension the user typed is kept.
    return export_notice(e, with_extension_if_missing(*chosen, asked.extension));
}

void resize_image_menu(shell::Gui& gui, Editor& e, MenuOutcome& outcome) {
    theme::section_label(gui, "Resize image");
    // The picture is dereferenced without a test, so the menu may be shown only while one is open.
    const std::uint32_t w = e.picture->width, h = e.picture->height;
    ui::colored_text("Now " + size_text(w, h), theme::TEXT_MUTED);
    for (const ResizeRow& row : kResizeRows) {
        // A factor whose result is too large keeps its row, disabled, with the limit in place of
        // the size. The busy test is separate, so while a change is at work the row still shows
        // the size it would give.
        const ResizeSize size = resize_size(w, h, row.factor);
        const std::string description =
            size.allowed ? size_text(size.w, size.h)
                         : "Too large: at most " + size_text(kMaxCanvasWidth, kMaxCanvasHeight);
        if (menu_row(gui, row.title, description, size.allowed && !e.busy()).clicked) {
            // The row hands over its factor, not the size shown in it; resize_change works from
            // the editor and that factor.
            outcome.picture_change = resize_change(e, row.factor);
            ImGui::CloseCurrentPopup();
        }
    }
}

void rotate_image_menu(shell::Gui& gui, Editor& e, MenuOutcome& outcome) {
    theme::section_label(gui, "Rotate image");
    const bool idle = !e.busy();
    if (menu_row(gui, "Rotate left", "90° counter-clockwise", idle).clicked) {
        // The flag means clockwise, so false is the left turn. Closing the popup works only from
        // inside it, which is why the menu bodies do it themselves and must be called within one.
        outcome.picture_change = rotate_change(false);
        ImGui::CloseCurrentPopup();
    }
    if (menu_row(gui, "Rotate right", "90° clockwise", idle).clicked) {
        outcome.picture_change = rotate_change(true);
        ImGui::CloseCurrentPopup();
    }
}

void export_as_menu(shell::Gui& gui, Editor& e, MenuOutcome& outcome) {
    theme::section_label(gui, "Export as");
    for (const ExportFormat& format : kExportFormats) {
        if (!menu_row(gui, format.title, format.description, true).clicked) continue;
        ImGui::CloseCurrentPopup();
        // An edit still open is committed before the question goes out, because the file is
        // written on a later frame.
        e.commit_edit();
        // The format's texts are copied into strings of the question's own, which may outlive this
        // frame.
        outcome.export_asked = SaveQuestion{suggested_export_name(e.path, format.extension),
                                            std::string(format.filter_name), std::string(format.extension)};
    }
}

MenuOutcome show_menus(shell::Gui& gui, Editor& editor) {
    MenuOutcome outcome;
    // Undo and redo act on the editor before the other groups are built, so those already see the
    // changed state in the same frame. Groups stand 6 points apart, items within one 2 points.
    framed_group([&] { undo_redo_buttons(gui, editor); });
    ImGui::SameLine(0, 6);
    framed_group([&] { image_toolbar(gui, editor, outcome); });
    ImGui::SameLine(0, 6);
    framed_group([&] { export_group(gui, editor, outcome); });
    return outcome;
}

}  // namespace kivo::editor
