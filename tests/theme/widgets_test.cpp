/*
 * Drives the controls in a headless ImGui window and checks the Response each returns and the
 * vertices it leaves in the draw data; the snapshot test also rasterises them. A test usually
 * draws one frame to learn where the control lies, aims the pointer at that rectangle and draws
 * again. Painting is recognised by colour: a fill, border or label counts as present when a vertex
 * has its exact packed colour, or, for gradients, when a command sampling the gradient texture has
 * one. Animations are moved on by passing a longer dt, not by waiting.
 */
#include "theme/widgets.hpp"

#include <gtest/gtest.h>

#include <functional>
#include <optional>

#include "border/segmented_control.hpp"
#include "icon/icon.hpp"
#include "test_support/snapshots.hpp"
#include "theme/gui_picture.hpp"
#include "theme/palette.hpp"
#include "theme/widget_harness.hpp"

namespace kivo::theme {
namespace {

using test::WidgetHarness;
using test::has_textured_colour;
using test::has_vertex_colour;

const std::string kCheck = "\uE5CA";  // an icon-font character
const std::string kTrash = "\uE92E";

// Measured inside frames, once the font of that size has been built.
float medium_width(WidgetHarness& h, float size, const char* text) {
    float width = 0;
    // The first frame asks for the font, the second measures with it and overwrites the first
    // width.
    for (int i = 0; i < 2; ++i)
        h.frame([&](shell::Gui& gui) { width = gui.fonts().font(kMedium, size)->CalcTextSizeA(size, FLT_MAX, 0, text).x; });
    return width;
}

// Lets a test tell draw commands that sample the gradient from the rest. The handle comes from the
// Gui's store, so this is meant for a harness built with its start-up textures.
ImTextureID gradient_id(shell::Gui& gui) {
    return gui.store().get<shell::TextureHandle>(shell::Id(kGradientTexture))->id();
}

// An empty button is 28 wide, an icon adds 24 and a label adds its measured width. The icon adds
// the same with or without a label: 28 + 24 = 52 alone, save + 52 beside "Save".
TEST(ActionButton, SizeFollowsLabelAndIcon) {
    WidgetHarness h;
    const float save = medium_width(h, 13.5f, "Save");
    // A font that was not ready would measure about zero and make the label rows below
    // meaningless.
    ASSERT_GT(save, 10);
    const struct {
        std::string icon, label;
        float width;
    } table[] = {{"", "", 28}, {kCheck, "", 52}, {"", "Save", save + 28}, {kCheck, "Save", save + 52}};
    for (const auto& row : table) {
        Response r;
        h.frame([&](shell::Gui& gui) { r = action_button(gui, row.icon, row.label, ButtonKind::Secondary); });
        EXPECT_NEAR(r.size().x, row.width, 1) << row.label;  // ImGui snaps items to whole points
        EXPECT_FLOAT_EQ(r.size().y, 34);
    }
}

TEST(ActionButton, KindsPaintTheirBackgrounds) {
    WidgetHarness h;
    Response r;
    auto ghost = [&](shell::Gui& gui) { r = action_button(gui, kCheck, "Later", ButtonKind::Ghost); };
    // Parked near the far corner of the 400 by 300 window, so the button is not hovered.
    h.pointer(ImVec2(390, 290));
    ImDrawData* idle = h.frame(ghost);
    EXPECT_FALSE(has_vertex_colour(idle, SURFACE_HOVER.u32()));
    EXPECT_TRUE(has_vertex_colour(idle, TEXT.u32()));        // label
    EXPECT_TRUE(has_vertex_colour(idle, TEXT_MUTED.u32()));  // icon
    // Hovered for longer than the 0.12 s animation: the full hover fill.
    h.pointer(ImVec2((r.min.x + r.max.x) / 2, (r.min.y + r.max.y) / 2));
    // A short frame starts the hover; the next passes 0.2 s in one step and so ends the fade.
    h.frame(ghost);
    EXPECT_TRUE(has_vertex_colour(h.frame(ghost, 0.2), SURFACE_HOVER.u32()));

    // Danger: red at 0.12 opacity when idle, its half-opaque border, red label.
    h.pointer(ImVec2(390, 290));
    // Half a second passes here, so the colours checked in the next frame are settled ones.
    h.frame([&](shell::Gui& gui) { r = action_button(gui, kTrash, "Delete", ButtonKind::Danger); }, 0.5);
    ImDrawData* danger = h.frame([&](shell::Gui& gui) { action_button(gui, kTrash, "Delete", ButtonKind::Danger); });
    EXPECT_TRUE(has_vertex_colour(danger, DANGER.u32(0.12f)));
    EXPECT_TRUE(has_vertex_colour(danger, IM_COL32(255, 84, 104, 128)));
    EXPECT_TRUE(has_vertex_colour(danger, DANGER.u32()));
}

TEST(ActionButton, PrimaryHeldIsTintedGrey210) {
    WidgetHarness h;
    Response r;
    auto primary = [&](shell::Gui& gui) { r = action_button(gui, kCheck, "Create", ButtonKind::Primary); };
    // Drawn once only to learn the button's rectangle, which the pointer is then aimed at.
    h.frame(primary);
    const ImVec2 centre((r.min.x + r.max.x) / 2, (r.min.y + r.max.y) / 2);
    h.pointer(centre);
    h.frame(primary);
    ImDrawData* hovered = h.frame(primary, 0.5);
    // Vertex colours multiply the texture, so opaque white shows the gradient unchanged.
    EXPECT_TRUE(has_textured_colour(hovered, gradient_id(h.gui()), IM_COL32(255, 255, 255, 255)));
    h.pointer(centre, true);
    ImDrawData* held = h.frame(primary);
    EXPECT_TRUE(r.held);
    // While held, each channel of the gradient is scaled by 210 / 255, about 82 %.
    EXPECT_TRUE(has_textured_colour(held, gradient_id(h.gui()), IM_COL32(210, 210, 210, 255)));
    h.pointer(centre, false);
    // Letting go over the button is what makes the press a click.
    h.frame(primary);
    EXPECT_TRUE(r.clicked);
}

TEST(GradientFallback, AccentWithoutTheTexture) {
    WidgetHarness h(/*textures=*/false);
    // Starts on, the state whose track is counted among the accent fills.
    bool on = true;
    ImDrawData* data = h.frame([&](shell::Gui& gui) {
        action_button(gui, "", "Go", ButtonKind::Primary);
        toolbar_button(gui, kCheck, "Capture", true, true);
        toggle_switch(gui, on, "Launch at login");
    });
    // Three accent fills: one per control.
    int accent = 0;
    for (int l = 0; l < data->CmdListsCount; ++l)
        for (const ImDrawVert& v : data->CmdLists[l]->VtxBuffer) accent += v.col == ACCENT.u32();
    // A filled rectangle has at least four corners, so three fills give 12 vertices; rounded
    // corners add more, hence the lower bound.
    EXPECT_GE(accent, 3 * 4);
}

TEST(ToolbarButton, SizeAndDisabledState) {
    WidgetHarness h;
    Response r;
    h.frame([&](shell::Gui& gui) { r = toolbar_button(gui, kCheck, "Go", false, true); });
    // "Go" needs less than the minimum, so the button stays a 50-point square.
    EXPECT_FLOAT_EQ(r.size().x, 50);
    EXPECT_FLOAT_EQ(r.size().y, 50);
    const float long_label = medium_width(h, 11, "Scrolling capture");
    h.frame([&](shell::Gui& gui) { r = toolbar_button(gui, kCheck, "Scrolling capture", false, true); });
    // A label widens the button once it passes 50 - 16 = 34 points: one 80 wide would give 96.
    // Height plays no part in this.
    EXPECT_NEAR(r.size().x, std::max(50.0f, long_label + 16), 1);

    // Disabled: no hover fill and no click however long the pointer stays.
    auto disabled = [&](shell::Gui& gui) { r = toolbar_button(gui, kCheck, "Go", false, false); };
    const ImVec2 centre((r.min.x + r.max.x) / 2, (r.min.y + r.max.y) / 2);
    // Gathers the answer of both the press and the release frame, since each frame overwrites r.
    bool clicked = false;
    h.pointer(centre);
    h.frame(disabled, 0.5);
    h.pointer(centre, true);
    ImDrawData* data = h.frame(disabled, 0.5);
    clicked |= r.clicked;
    EXPECT_FALSE(has_vertex_colour(data, SURFACE_HOVER.u32()));
    // The faded text shows that the button was painted, so the missing hover fill is not just an
    // empty frame.
    EXPECT_TRUE(has_vertex_colour(data, TEXT_FAINT.u32(0.6f)));
    h.pointer(centre, false);
    h.frame(disabled);
    clicked |= r.clicked;
    EXPECT_FALSE(clicked);
}

TEST(ToolbarButton, SelectedButWaitingIsFaded) {
    // The selected button (Copy) waits while a picture change runs: its
    // gradient and white glyph fade as the other buttons do.
    WidgetHarness h;
    ImDrawData* enabled = h.frame([](shell::Gui& gui) { toolbar_button(gui, kCheck, "Copy", true, true); });
    EXPECT_TRUE(has_textured_colour(enabled, gradient_id(h.gui()), grey(232).u32()));
    EXPECT_TRUE(has_vertex_colour(enabled, WHITE.u32()));
    ImDrawData* waiting = h.frame([](shell::Gui& gui) { toolbar_button(gui, kCheck, "Copy", true, false); });
    // The same grey 232 tint as when enabled, now at 0.4 opacity.
    EXPECT_TRUE(has_textured_colour(waiting, gradient_id(h.gui()), grey(232).u32(0.4f)));
    // Not one fully opaque white vertex may remain: the glyph is still white but at 0.6 opacity,
    // which packs to a different colour.
    EXPECT_FALSE(has_vertex_colour(waiting, WHITE.u32()));
    EXPECT_TRUE(has_vertex_colour(waiting, WHITE.u32(0.6f)));
}

TEST(IconButton, SquareAndDisabledDoesNotClick) {
    WidgetHarness h;
    Response r;
    bool enabled = true;
    // Captures `enabled` by reference, so the same function draws both states.
    auto ui = [&](shell::Gui& gui) { r = icon_button(gui, kTrash, "Delete", 30, enabled); };
    h.frame(ui);
    EXPECT_FLOAT_EQ(r.size().x, 30);
    EXPECT_FLOAT_EQ(r.size().y, 30);
    const ImVec2 centre((r.min.x + r.max.x) / 2, (r.min.y + r.max.y) / 2);
    h.click(centre, ui);
    // click() ends with the frame of the release, so r holds the Response that reports it.
    EXPECT_TRUE(r.clicked);
    enabled = false;
    // Leaves the button and draws it once disabled, so the second click arrives from outside as
    // the first did.
    h.pointer(ImVec2(390, 290));
    h.frame(ui);
    h.click(centre, ui);
    EXPECT_FALSE(r.clicked);
}

TEST(ToggleSwitch, ClickAnywhereOnTheRowFlipsIt) {
    WidgetHarness h;
    bool value = false;
    Response r;
    auto ui = [&](shell::Gui& gui) { r = toggle_switch(gui, value, "Copy to clipboard"); };
    h.frame(ui);
    EXPECT_FLOAT_EQ(r.size().y, 28);
    // 400 - 36 = 364, with 18 being the WindowPadding.x that apply_style sets.
    EXPECT_FLOAT_EQ(r.size().x, 400 - 2 * 18);  // the whole width inside the window's margins
    h.click(ImVec2(r.min.x + 5, (r.min.y + r.max.y) / 2), ui);  // on the label
    EXPECT_TRUE(value);
    EXPECT_TRUE(r.changed);
    // `changed` marks the frame of the flip only; a further frame without input must clear it
    // while the value stays.
    h.frame(ui);
    EXPECT_FALSE(r.changed);
    h.click(ImVec2(r.max.x - 10, (r.min.y + r.max.y) / 2), ui);  // on the track
    EXPECT_FALSE(value);
}

// The track is 36 wide at the row's right end and the knob's centre stays 10 from either end of
// it, so it travels 16 points: from r.max.x - 26 when off to r.max.x - 10 when on.
TEST(ToggleSwitch, KnobTravelsAcrossTheTrack) {
    WidgetHarness h;
    bool value = false;
    Response r;
    auto ui = [&](shell::Gui& gui) { r = toggle_switch(gui, value, "x"); };
    h.frame(ui);
    // The knob is the only white shape not drawn from the gradient texture.
    const ImTextureID gradient = gradient_id(h.gui());
    // Returns the middle of the knob's horizontal extent. It goes through the indices of each
    // command, because the texture belongs to the command and not to the vertex. With no match, lo
    // and hi cancel out to 0, which is far from either expected place and so fails the check.
    auto knob_x = [&](ImDrawData* data) {
        float lo = 1e9f, hi = -1e9f;
        for (int l = 0; l < data->CmdListsCount; ++l) {
            const ImDrawList* list = data->CmdLists[l];
            for (const ImDrawCmd& cmd : list->CmdBuffer) {
                // The switched-on track is drawn with the gradient and may have white vertices of
                // its own, which would widen the extent.
                if (cmd.TextureId == gradient) continue;
                for (unsigned i = 0; i < cmd.ElemCount; ++i) {
                    const ImDrawVert& v = list->VtxBuffer[cmd.VtxOffset + list->IdxBuffer[cmd.IdxOffset + i]];
                    // The last 40 points hold the 36-wide track and leave out the label on the
                    // left.
                    if (v.col == IM_COL32_WHITE && v.pos.x > r.max.x - 40)
                        lo = std::min(lo, v.pos.x), hi = std::max(hi, v.pos.x);
                }
            }
        }
        return (lo + hi) / 2;
    };
    EXPECT_NEAR(knob_x(h.frame(ui)), r.max.x - 36 + 10, 0.6);
    value = true;
    // The first frame lets the switch notice the new value; the next passes 0.5 s, so the knob has
    // arrived.
    h.frame(ui);
    EXPECT_NEAR(knob_x(h.frame(ui, 0.5)), r.max.x - 10, 0.6);
}

// Each control once inside the window and once below its bottom edge, where
// ImGui clips it away: laid out the same, but nothing painted.
TEST(Clipping, AClippedControlPaintsNothingYetReportsItsResponse) {
    WidgetHarness h;
    bool on = true;
    int page = 0;
    const std::pair<int, std::string> pages[] = {{0, "General"}, {1, "Video"}};
    // `draw` returns an empty optional for controls that give no Response; those are checked for
    // their vertices only.
    const struct {
        const char* name;
        std::function<std::optional<Response>(shell::Gui&)> draw;
    } table[] = {
        {"action button", [](shell::Gui& g) { return action_button(g, kCheck, "Save", ButtonKind::Primary); }},
        {"ghost button", [](shell::Gui& g) { return action_button(g, "", "Later", ButtonKind::Ghost); }},
        {"toolbar button", [](shell::Gui& g) { return toolbar_button(g, kCheck, "Capture", true, true); }},
        {"disabled tool", [](shell::Gui& g) { return toolbar_button(g, kCheck, "Scroll", false, false); }},
        {"icon button", [](shell::Gui& g) { return icon_button(g, kTrash, "Delete", 30, true); }},
        {"switch", [&](shell::Gui& g) { return toggle_switch(g, on, "Copy to clipboard"); }},
        {"section label",
         [](shell::Gui& g) {
             section_label(g, "Recording format");
             return std::optional<Response>();
         }},
        {"logo",
         [](shell::Gui& g) {
             paint_logo(g, 40);
             return std::optional<Response>();
         }},
        {"segmented control",
         [&](shell::Gui& g) {
             border::segmented_control(g, page, pages);
             return std::optional<Response>();
         }},
    };
    for (const auto& row : table) {
        // The vertices the control adds to the window's draw list at `y`.
        auto painted = [&](float y, std::optional<Response>& response) {
            // Stays -1 if the window's body never runs, which fails both the "more than 0" and the
            // "exactly 0" check.
            int added = -1;
            h.frame([&](shell::Gui& gui) {
                ImGui::SetCursorPosY(y);
                const ImDrawList* list = ImGui::GetWindowDrawList();
                // Counted around the control alone, so the window's own background does not pass
                // for painting.
                const int before = list->VtxBuffer.Size;
                response = row.draw(gui);
                added = list->VtxBuffer.Size - before;
            });
            return added;
        };
        std::optional<Response> shown, clipped;
        painted(40, shown);  // fonts asked for in a frame are built before the next one
        EXPECT_GT(painted(40, shown), 0) << row.name;
        // 1000 is far below the 300-point window, so the control is clipped as a whole.
        EXPECT_EQ(painted(1000, clipped), 0) << row.name;
        if (!shown) continue;
        ASSERT_TRUE(clipped) << row.name;
        EXPECT_TRUE(shown->visible) << row.name;
        EXPECT_FALSE(clipped->visible) << row.name;
        // The id must not depend on the position, or a control would lose its state on being
        // scrolled out of view.
        EXPECT_EQ(clipped->id, shown->id) << row.name;
        EXPECT_FLOAT_EQ(clipped->min.x, shown->min.x) << row.name;
        // The two places differ by 1000 - 40 = 960, so clipping must not move or shrink the
        // rectangle.
        EXPECT_FLOAT_EQ(clipped->min.y - shown->min.y, 960) << row.name;
        EXPECT_FLOAT_EQ(clipped->size().x, shown->size().x) << row.name;
        EXPECT_FLOAT_EQ(clipped->size().y, shown->size().y) << row.name;
        EXPECT_FALSE(clipped->clicked || clipped->hovered || clipped->held) << row.name;
    }
}

TEST(SectionLabel, UpperCase) {
    EXPECT_EQ(to_upper("General"), "GENERAL");
    // One character becomes two, so the result can have more characters than the input.
    EXPECT_EQ(to_upper("straße"), "STRASSE");
    // Letters beyond ASCII are raised too, which a byte-by-byte toupper would not do.
    EXPECT_EQ(to_upper("éa ω"), "ÉA Ω");
    EXPECT_EQ(to_upper("ALREADY 123"), "ALREADY 123");
}

TEST(SegmentedControl, ClickChoosesAnotherOptionOnly) {
    WidgetHarness h;
    enum class Format : std::uint8_t { Png, Jpeg };
    Format value = Format::Png;
    bool changed = false;
    const std::pair<Format, std::string> options[] = {{Format::Png, "PNG"}, {Format::Jpeg, "JPEG"}};
    ImVec2 origin;
    auto ui = [&](shell::Gui& gui) {
        // The control returns only whether it changed, so its place is taken from the cursor just
        // before it is drawn.
        origin = ImGui::GetCursorScreenPos();
        changed = border::segmented_control(gui, value, options);
    };
    h.frame(ui);
    const float png = medium_width(h, 12.5f, "PNG");
    // Segments start 3 points in, each as wide as its label plus 22. If "PNG" measured 24, the
    // first would run from 3 to 49 with its middle at 26, and second_mid would be 59, 10 points
    // into the second.
    const float first_mid = origin.x + 3 + (png + 22) / 2;
    const float second_mid = origin.x + 3 + png + 22 + 10;
    h.click(ImVec2(first_mid, origin.y + 16), ui);
    // Clicking the option already chosen is not a change.
    EXPECT_FALSE(changed);
    EXPECT_EQ(value, Format::Png);
    h.click(ImVec2(second_mid, origin.y + 16), ui);
    EXPECT_TRUE(changed);
    EXPECT_EQ(value, Format::Jpeg);
}

// The slack is what remains after the labels and 6 points of edge, divided equally and held
// between 10 and 22. For {20, 20} in 76 it is (76 - 6 - 40) / 2 = 15; for {40, 40} in 400 it would
// be 157 and is cut to 22; in 100 it would be 7 and is raised to 10.
TEST(SegmentedControl, SlackIsSharedAndLimited) {
    const struct {
        std::vector<float> labels;
        float available;
        float slack;
    } table[] = {{{40, 40}, 400, 22}, {{40, 40}, 100, 10}, {{30, 60, 30}, 300, 22}, {{20, 20}, 76, 15}};
    for (const auto& row : table) {
        const auto widths = border::segment_widths(row.labels, row.available);
        ASSERT_EQ(widths.size(), row.labels.size());
        for (std::size_t i = 0; i < widths.size(); ++i) EXPECT_FLOAT_EQ(widths[i], row.labels[i] + row.slack);
    }
    auto two = border::segment_widths(std::vector<float>{40, 40}, 400);
    // 62 + 62 + 6 = 130: the control does not stretch to fill 400.
    EXPECT_FLOAT_EQ(two[0] + two[1] + 6, 130);
    two = border::segment_widths(std::vector<float>{40, 40}, 100);
    // 50 + 50 + 6 = 106, more than the 100 available: the least slack wins over fitting in.
    EXPECT_FLOAT_EQ(two[0] + two[1] + 6, 106);
}

// Paints one of each control and writes the picture to $KIVO_SNAPSHOT_DIR
// (when set) so a person can look at it.
TEST(WidgetsSnapshot, PaintsThePalette) {
    WidgetHarness h(true, ImVec2(560, 330));
    bool on = true, off = false;
    int page = 1;
    const std::pair<int, std::string> pages[] = {{0, "General"}, {1, "Video"}, {2, "Guide"}, {3, "Shortcuts"}};
    auto ui = [&](shell::Gui& gui) {
        action_button(gui, kCheck, "Create", ButtonKind::Primary);
        ImGui::SameLine();
        action_button(gui, "\uE14D", "Copy 2", ButtonKind::Secondary);
        ImGui::SameLine();
        action_button(gui, "", "Later", ButtonKind::Ghost);
        ImGui::SameLine();
        action_button(gui, kTrash, "Delete 1", ButtonKind::Danger);
        toolbar_button(gui, "\uF7D2", "Capture", true, true);
        ImGui::SameLine();
        toolbar_button(gui, "\uE04B", "Video", false, true);
        ImGui::SameLine();
        toolbar_button(gui, "\uEB53", "Scrolling", false, false);
        ImGui::SameLine();
        icon_button(gui, "\uE8B8", "Settings", 34, true);
        ImGui::SameLine();
        paint_logo(gui, 40);
        section_label(gui, "Recording format");
        border::segmented_control(gui, page, pages);
        toggle_switch(gui, on, "Copy to clipboard");
        toggle_switch(gui, off, "Launch at login");
    };
    ImDrawData* data = nullptr;
    // Several long frames, so that fonts are built and animations have ended before the picture is
    // taken.
    for (int i = 0; i < 3; ++i) data = h.frame(ui, 0.5);

    test::DrawRaster raster = test::themed_raster(h.gui(), 560, 330);
    // The raster paints from pixels of its own, so the logo's texture id has to be paired with an
    // image before drawing.
    raster.add_texture(h.gui().store().get<shell::TextureHandle>(shell::Id(kLogoTexture))->id(),
                       icon::render_icon(128));
    raster.draw(data);
    const RgbaImage& picture = raster.canvas();
    // The primary button's left end is coral, its right end violet.
    const std::uint8_t* left = picture.at(20, 35);
    // Index 0 is red and index 2 blue: coral is high in the first and low in the second.
    EXPECT_GT(left[0], 230);
    EXPECT_LT(left[2], 150);
    test_support::keep_snapshot(picture, "widgets");
}

}  // namespace
}  // namespace kivo::theme
