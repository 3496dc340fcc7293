#include "main_window/main_frame.hpp"

#include <algorithm>
#include <cmath>

#include "main_window/look.hpp"
#include "shell/gui.hpp"

namespace kivo::main_window {

namespace {

struct Margins {
    float left, right, top, bottom;
};

enum class Scroll { None, Vertical };

// The main window's own fill, under every panel.
constexpr theme::Rgb kWindowFill = kContentFill;

// One panel: a child window over `rect` with its fill and inner margins.
template <typename Content>
void panel(const char* name, const Rect& rect, theme::Rgb fill, Margins margins, Content content,
           Scroll scroll = Scroll::None) {
    ImGui::SetCursorScreenPos(rect.min);
    ImGui::PushStyleColor(ImGuiCol_ChildBg, fill.vec4());
    ImGui::PushStyleVar(ImGuiStyleVar_WindowPadding, ImVec2(0, 0));
    ImGui::PushStyleVar(ImGuiStyleVar_ChildBorderSize, 0);
    ImGui::PushStyleVar(ImGuiStyleVar_ChildRounding, 0);
    // A panel of the window's fill would only paint its pixels again: a
    // software renderer pays for every layer, and under a playing video
    // that is every frame.
    const ImGuiWindowFlags background = fill == kWindowFill ? ImGuiWindowFlags_NoBackground : 0;
    ImGui::BeginChild(name, ImVec2(rect.width(), rect.height()), false,
                      ImGuiWindowFlags_NoScrollbar | ImGuiWindowFlags_NoScrollWithMouse | background);
    ImGui::PopStyleVar(3);
    ImGui::PopStyleColor();
    const Rect inner{ImVec2(rect.min.x + margins.left, rect.min.y + margins.top),
                     ImVec2(rect.max.x - margins.right, rect.max.y - margins.bottom)};
    if (inner.width() > 0 && inner.height() > 0) {
        ImGui::SetCursorScreenPos(inner.min);
        const bool scrolls = scroll == Scroll::Vertical;
        // A scrolling area reaches over the right margin, where its scroll bar
        // runs, and keeps its content as wide as the margins leave it: the bar
        // never covers what the panel draws, and showing it moves nothing.
        const float width = scrolls ? rect.max.x - inner.min.x : inner.width();
        if (scrolls) ImGui::SetNextWindowContentSize(ImVec2(inner.width(), 0));
        const ImGuiWindowFlags scrolling =
            scrolls ? 0 : ImGuiWindowFlags_NoScrollbar | ImGuiWindowFlags_NoScrollWithMouse;
        ImGui::BeginChild("##inner", ImVec2(width, inner.height()), false, ImGuiWindowFlags_NoBackground | scrolling);
        content(inner);
        ImGui::EndChild();
    }
    ImGui::EndChild();
}

// The open item's panels inside the central area, in the order they are added:
// the left and the side panel take the full height, the status bar the width
// between them.
// The status bar is as tall as what it drew the frame before, so a change
// asks for one more frame. Returns how far the status bar and the central
// area's controls reach above the bottom of `rest`.
float item_panels(shell::Gui& gui, const OpenItemPanels& item, Rect rest) {
    float status_height = 0;
    if (item.left) {
        const Rect left{rest.min, ImVec2(rest.min.x + item.left_width, rest.max.y)};
        rest.min.x = left.max.x;
        panel("##item-left", left, kPanelFill, {12, 12, 12, 12}, [&](const Rect&) { item.left(); });
    }
    if (item.side) {
        const Rect side{ImVec2(rest.max.x - item.side_width, rest.min.y), rest.max};
        rest.max.x = side.min.x;
        panel("##item-side", side, kPanelFill, {18, 18, 18, 18}, [&](const Rect&) { item.side(); }, Scroll::Vertical);
    }
    if (item.status) {
        constexpr Margins kStatusMargins{12, 12, 4, 4};
        ImGuiStorage* storage = ImGui::GetStateStorage();
        const ImGuiID height_id = ImGui::GetID("##item-status-height");
        const float content = storage->GetFloat(height_id, ImGui::GetFrameHeight());
        const float height = std::max(content, kMinStatusHeight) + kStatusMargins.top + kStatusMargins.bottom;
        status_height = height;
        const Rect status{ImVec2(rest.min.x, rest.max.y - height), rest.max};
        rest.max.y = status.min.y;
        float drawn = content;
        panel("##item-status", status, kContentFill, kStatusMargins, [&](const Rect& inner) {
            item.status();
            // The cursor sits one item spacing below the row just drawn.
            drawn = ImGui::GetCursorScreenPos().y - ImGui::GetStyle().ItemSpacing.y - inner.min.y;
        });
        if (drawn != content) {
            storage->SetFloat(height_id, drawn);
            gui.request_repaint();
        }
    }
    panel("##item-central", rest, kContentFill, {0, 0, 0, 0}, [&](const Rect& inner) { item.central(inner); });
    return status_height + item.central_controls;
}

// The strips under the top bar, each as tall as what it drew the frame
// before; the central area shrinks by them.
void strips_under_top_bar(shell::Gui& gui, const std::vector<FrameStrip>& strips, Rect& central) {
    constexpr Margins kStripMargins{16, 16, 10, 10};
    for (const FrameStrip& strip : strips) {
        ImGuiStorage* storage = ImGui::GetStateStorage();
        const ImGuiID height_id = ImGui::GetID(strip.id);
        const float content = storage->GetFloat(height_id, ImGui::GetFrameHeight());
        const float wanted = strip.height > 0 ? strip.height : content + kStripMargins.top + kStripMargins.bottom;
        const float height = std::min(wanted, central.height());
        const Rect rect{central.min, ImVec2(central.max.x, central.min.y + height)};
        central.min.y = rect.max.y;
        float drawn = content;
        panel(strip.id, rect, strip.fill, kStripMargins, [&](const Rect& inner) {
            ImGui::BeginGroup();
            strip.content(inner);
            ImGui::EndGroup();
            drawn = ImGui::GetItemRectMax().y - inner.min.y;
        });
        if (strip.height == 0 && drawn != content) {
            storage->SetFloat(height_id, drawn);
            gui.request_repaint();
        }
    }
}

// Where the home screen centres itself: where it stands in the central area
// without strips, lowered only where the window is too short to keep a
// strip's room free above it, and below the strips showing when there are
// more than that room holds.
ImVec2 home_centre(const Rect& central, const Rect& under_strips) {
    constexpr float kUnderStrip = 8;  // points between a strip and the logo under it
    const float middle = (central.min.y + central.max.y) / 2;
    const float below_room = central.min.y + kStripRoom + kUnderStrip + kHomeHalfHeight;
    const float below_strips = under_strips.min.y + kHomeHalfHeight;
    return ImVec2((central.min.x + central.max.x) / 2, std::max({middle, below_room, below_strips}));
}

// The fewest points the panels need: the top bar's two groups of buttons
// side by side, and the canvas above the library strip.
const ImVec2 kSmallestFrame(1100, 640);

}  // namespace

FrameLayout frame_layout(ImVec2 size) {
    FrameLayout layout;
    layout.top_bar = {ImVec2(0, 0), ImVec2(size.x, kTopBarPanelHeight)};
    const float library_top = std::max(kTopBarPanelHeight, size.y - kLibraryStripHeight);
    layout.library = {ImVec2(0, library_top), ImVec2(size.x, library_top + kLibraryStripHeight)};
    layout.central = {ImVec2(0, kTopBarPanelHeight), ImVec2(size.x, library_top)};
    return layout;
}

MainWindowActions ui_main_frame(shell::Gui& gui, const config::Settings& settings, LibraryState& library,
                                const std::optional<std::filesystem::path>& open_path,
                                const OpenItemPanels& open_item, const NewImageMenu& new_image_menu,
                                const std::vector<FrameStrip>& strips) {
    MainWindowActions actions;
    const ImGuiViewport* viewport = ImGui::GetMainViewport();
    // A zoomed interface can leave fewer points than the panels need: they
    // are then laid out at that size and the window scrolls to them, instead
    // of cutting them off. Otherwise the frame is the window, with no scroll.
    const ImVec2 size = viewport->Size;
    const bool scrolls = size.x < kSmallestFrame.x || size.y < kSmallestFrame.y;
    const ImVec2 frame_size =
        scrolls ? ImVec2(std::max(std::floor(size.x), kSmallestFrame.x), std::max(std::floor(size.y), kSmallestFrame.y))
                : size;
    ImGui::SetNextWindowPos(viewport->Pos);
    ImGui::SetNextWindowSize(size);
    if (scrolls) ImGui::SetNextWindowContentSize(frame_size);
    ImGui::PushStyleColor(ImGuiCol_WindowBg, kWindowFill.vec4());
    ImGui::PushStyleVar(ImGuiStyleVar_WindowPadding, ImVec2(0, 0));
    ImGui::PushStyleVar(ImGuiStyleVar_WindowBorderSize, 0);
    ImGui::PushStyleVar(ImGuiStyleVar_WindowRounding, 0);
    ImGui::Begin("##kivo-main-window", nullptr,
                 ImGuiWindowFlags_NoTitleBar | ImGuiWindowFlags_NoResize | ImGuiWindowFlags_NoCollapse |
                     (scrolls ? ImGuiWindowFlags_HorizontalScrollbar : ImGuiWindowFlags_NoScrollbar) |
                     ImGuiWindowFlags_NoMove | ImGuiWindowFlags_NoSavedSettings |
                     ImGuiWindowFlags_NoBringToFrontOnFocus | ImGuiWindowFlags_NoScrollWithMouse);
    ImGui::PopStyleVar(3);
    ImGui::PopStyleColor();

    // The frame's corner where the window's scroll puts it.
    const ImVec2 origin = ImGui::GetCursorScreenPos();
    FrameLayout layout = frame_layout(frame_size);
    for (Rect* r : {&layout.top_bar, &layout.library, &layout.central}) {
        r->min = ImVec2(r->min.x + origin.x, r->min.y + origin.y);
        r->max = ImVec2(r->max.x + origin.x, r->max.y + origin.y);
    }
    panel("##top-bar", layout.top_bar, kPanelFill, {16, 14, 8, 8}, [&](const Rect& inner) {
        actions.top_bar = ui_top_bar(gui, settings, inner.width(), open_item.top_bar_menus, new_image_menu);
    });
    const Rect central = layout.central;
    strips_under_top_bar(gui, strips, layout.central);
    panel("##library", layout.library, kPanelFill, {16, 16, 10, 12}, [&](const Rect&) {
        actions.library = ui_library_panel(gui, library, open_path);
    });
    if (open_item.central) {
        actions.item_bottom_reach = item_panels(gui, open_item, layout.central);
    } else {
        const ImVec2 centre = home_centre(central, layout.central);
        panel("##home", layout.central, kContentFill, {0, 0, 0, 0}, [&](const Rect& inner) {
            actions.home = ui_home_panel(gui, settings.shortcuts, inner.min, inner.max, centre, new_image_menu);
        });
    }
    ImGui::End();
    return actions;
}

}  // namespace kivo::main_window
