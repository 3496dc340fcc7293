/*
 * Checks which parts of a window are drawn again when one frame follows another. Frames turns a
 * Scene into ImGui draw data and takes a DrawnFrame from it; changed_areas compares two of these
 * and has to cover each change, stay close around it and return at most kMaxAreas rectangles. The
 * last test turns to the drawing itself, where ClipToArea narrows the clip rectangles of the draw
 * data to one such area for as long as it lives.
 */
#include "shell/damage.hpp"

#include <memory>
#include <string>

#include <gtest/gtest.h>
#include <imgui_internal.h>

namespace kivo::shell {
namespace {

constexpr int kWidth = 400, kHeight = 300;
// No texture stands behind these numbers. They only have to differ, so that the picture can be
// told from everything else.
const ImTextureID kFont = reinterpret_cast<ImTextureID>(std::uintptr_t(3));
const ImTextureID kPicture = reinterpret_cast<ImTextureID>(std::uintptr_t(7));

// What a window playing a video draws: its panel, the picture, the timeline
// with its cursor, the time label as one quad a letter, and sometimes a
// tooltip over the picture.
struct Scene {
    // A new video picture keeps its texture and its place, so the draw commands stay the same and
    // only this number tells that the contents changed.
    std::uint64_t picture_version = 1;
    float cursor_x = 100;
    std::string label = "0:03";
    bool tooltip = false;
    ImU32 panel = IM_COL32(14, 16, 20, 255);
    bool premultiplied_picture = false;
    ImVec4 background{0.1f, 0.1f, 0.1f, 1.0f};
    int width = kWidth;
};

// Does nothing when called. Its presence in the draw list is what marks the picture as drawn with
// other blending.
void premultiplied(const ImDrawList*, const ImDrawCmd*) {}

class Frames {
public:
    // The lists are built without an ImGui context, so the shared data is filled by hand: the
    // full-screen clip rectangle that each list pushes, and the tolerance from which circles get
    // their number of segments.
    Frames() {
        shared_.ClipRectFullscreen = ImVec4(0, 0, kWidth, kHeight);
        shared_.SetCircleTessellationMaxError(0.3f);
    }

    DrawnFrame of(const Scene& s) {
        auto list = std::make_unique<ImDrawList>(&shared_);
        // The order matters: the reset prepares the first command, and the clip rectangle and
        // texture have to be set before any shape is added.
        list->_ResetForNewFrame();
        list->PushClipRectFullScreen();
        list->PushTextureID(kFont);
        list->AddRectFilled(ImVec2(0, 0), ImVec2(kWidth, kHeight), s.panel);
        if (s.premultiplied_picture) list->AddCallback(premultiplied, nullptr);
        list->AddImage(kPicture, ImVec2(50, 20), ImVec2(350, 190));
        // Ends the other blending right after the picture, so that the shapes that follow are not
        // affected by it.
        if (s.premultiplied_picture) list->AddCallback(ImDrawCallback_ResetRenderState, nullptr);
        list->AddRectFilled(ImVec2(20, 220), ImVec2(380, 226), IM_COL32(36, 41, 52, 255));
        list->AddCircleFilled(ImVec2(s.cursor_x, 223), 6, IM_COL32_WHITE);
        for (std::size_t i = 0; i < s.label.size(); ++i) {
            // Each letter samples its own place in the font texture. "3" is character 51 and "4"
            // is 52, so changing one for the other keeps the quad's position and alters only its
            // texture coordinates.
            const float x = 20 + float(i) * 8, u = float(s.label[i]) / 128;
            list->AddImage(kFont, ImVec2(x, 250), ImVec2(x + 7, 262), ImVec2(u, 0), ImVec2(u + 0.01f, 0.1f));
        }
        if (s.tooltip) list->AddRectFilled(ImVec2(200, 100), ImVec2(300, 130), IM_COL32(40, 40, 40, 255));
        // Drops a trailing command that draws nothing, so that it does not become part of the
        // compared frame.
        list->_PopUnusedDrawCmd();

        // The list is freed on return, while the tests compare the result later, so a DrawnFrame
        // can't rely on pointers into it.
        ImDrawList* lists[] = {list.get()};
        ImDrawData data;
        data.Valid = true;
        data.CmdLists = lists;
        data.CmdListsCount = 1;
        data.TotalIdxCount = list->IdxBuffer.Size;
        data.TotalVtxCount = list->VtxBuffer.Size;
        data.DisplayPos = ImVec2(0, 0);
        data.DisplaySize = ImVec2(float(s.width), kHeight);
        data.FramebufferScale = ImVec2(1, 1);
        // Textures other than the picture report version 1 in each frame, so they never count as
        // changed by their contents.
        const std::uint64_t picture_version = s.picture_version;
        return DrawnFrame::of(data, s.width, kHeight, s.background,
                              [picture_version](ImTextureID t) { return t == kPicture ? picture_version : 1; });
    }

private:
    ImDrawListSharedData shared_;
};

// Holds when growing the outer rectangle to take in the inner one leaves it as it was.
bool contains(const PixelRect& outer, const PixelRect& inner) { return outer.united(inner) == outer; }

TEST(ChangedAreas, OnlyWhatAFrameDrawsDifferentlyIsDrawnAgain) {
    struct Case {
        const char* what;
        void (*change)(Scene&);
        // The places that really changed: each must be drawn again, and
        // nothing more than two pixels around them.
        std::vector<PixelRect> expected;
    };
    // The cursor's area joins its old and new place: radius 6 around x 100 spans 94 to 106, around
    // 104 it spans 98 to 110. The last of four digits starts at 20 + 3 * 8 = 44 and is 7 wide.
    const PixelRect picture{50, 20, 350, 190}, cursor{94, 217, 110, 229}, digit{44, 250, 51, 262};
    const std::vector<Case> cases = {
        {"nothing changes", [](Scene&) {}, {}},
        {"the video shows its next picture", [](Scene& s) { s.picture_version = 2; }, {picture}},
        {"the timeline's cursor moves", [](Scene& s) { s.cursor_x = 104; }, {cursor}},
        {"the time label's last digit changes", [](Scene& s) { s.label = "0:04"; }, {digit}},
        {"picture, cursor and label change together",
         [](Scene& s) {
             s.picture_version = 2;
             s.cursor_x = 104;
             s.label = "0:04";
         },
         {picture, cursor, digit}},
        {"a tooltip comes over the picture", [](Scene& s) { s.tooltip = true; }, {{200, 100, 300, 130}}},
        {"the label grows by a letter", [](Scene& s) { s.label = "10:00"; }, {{20, 250, 59, 262}}},
        {"the picture is drawn with other blending", [](Scene& s) { s.premultiplied_picture = true; }, {picture}},
    };
    Frames frames;
    const Scene before;
    const DrawnFrame shown = frames.of(before);
    for (const Case& c : cases) {
        Scene after = before;
        c.change(after);
        const std::vector<PixelRect> areas = changed_areas(shown, frames.of(after));
        EXPECT_LE(areas.size(), kMaxAreas) << c.what;
        for (const PixelRect& area : areas) {
            // An area has to fit around one single expected place, so a rectangle spanning two
            // distant changes fails. Where nothing is expected, any area at all fails.
            bool inside = false;
            for (const PixelRect& e : c.expected) inside = inside || contains({e.x0 - 2, e.y0 - 2, e.x1 + 2, e.y1 + 2}, area);
            EXPECT_TRUE(inside) << c.what << ": an area drawn for nothing at " << area.x0 << "," << area.y0 << " "
                                << area.x1 << "," << area.y1;
        }
        for (const PixelRect& e : c.expected) {
            // Adding up the overlaps checks two things at once. A gap makes the sum too small, and
            // two areas overlapping inside the change make it too large, since the shared pixels
            // count twice.
            long covered = 0;
            for (const PixelRect& area : areas) covered += area.intersected(e).area();
            EXPECT_EQ(covered, e.area()) << c.what << ": a change left undrawn";
        }
    }
}

TEST(ChangedAreas, TheWholeWindowWhenItsSizeBackgroundOrMostOfItChanges) {
    struct Case {
        const char* what;
        void (*change)(Scene&);
    };
    const Case cases[] = {
        {"another background", [](Scene& s) { s.background = ImVec4(0.2f, 0.1f, 0.1f, 1.0f); }},
        {"another width", [](Scene& s) { s.width = kWidth - 10; }},
        {"the panel under everything changes colour", [](Scene& s) { s.panel = IM_COL32(20, 16, 20, 255); }},
    };
    Frames frames;
    const Scene before;
    const DrawnFrame shown = frames.of(before);
    for (const Case& c : cases) {
        Scene after = before;
        c.change(after);
        const DrawnFrame next = frames.of(after);
        // Demands exactly one area, the whole of the new frame. For the other width that is 390
        // pixels, not the old 400.
        EXPECT_EQ(changed_areas(shown, next), std::vector{next.whole()}) << c.what;
    }
}

TEST(ChangedAreas, ScatteredChangesAreMergedIntoAFewAreas) {
    Frames frames;
    Scene before;
    before.label = "0123456789012345678901234567890123456789";
    // Ten of the forty letters change, at 0, 4 and so on up to 36. They start 32 pixels apart and
    // are 7 wide, which leaves gaps of 25 pixels.
    Scene after = before;
    // Every fourth letter: each change far enough from the next to stand alone.
    for (std::size_t i = 0; i < after.label.size(); i += 4) after.label[i] = 'x';
    const auto areas = changed_areas(frames.of(before), frames.of(after));
    ASSERT_FALSE(areas.empty());
    EXPECT_LE(areas.size(), kMaxAreas);
    PixelRect all;
    for (const PixelRect& a : areas) all = all.united(a);
    // Merged areas may take in unchanged letters, so only their common outline is checked. It has
    // to reach the end of the last changed letter, 20 + 36 * 8 + 7 = 315.
    EXPECT_TRUE(contains(all, {20, 250, 20 + 36 * 8 + 7, 262}));
}

// The renderer's scissor for a narrowed command is its own scissor's part
// inside the area, to the pixel, at every display scale; the clip
// rectangles come back afterwards.
TEST(ClipToArea, TheRendererDrawsExactlyTheSamePixelsInsideTheArea) {
    // These are in pixels, many with fractional edges. One is less than a pixel high, one has its
    // right edge left of its left edge and so covers nothing, and one starts outside the window.
    const ImVec4 clips[] = {{0, 0, 400, 300},         {10.6f, 20.3f, 200.5f, 150.9f}, {0.4f, 0.7f, 399.6f, 299.2f},
                            {120, 80, 121.3f, 80.9f}, {300, 200, 250, 220},           {-5, -3, 40.2f, 33.3f}};
    const PixelRect areas[] = {{0, 0, 400, 300}, {13, 21, 140, 99}, {0, 0, 1, 1}, {399, 299, 400, 300}, {100, 60, 330, 280}};
    for (const float scale : {1.0f, 1.25f, 1.5f, 2.0f}) {
        ImDrawListSharedData shared;
        ImDrawList list(&shared);
        // A window's draw starts at its own corner: clip rectangles are in points from the display's.
        const ImVec2 origin(7, 5);
        for (const ImVec4& clip : clips) {
            ImDrawCmd cmd;
            // Turns pixels into points from the display's corner. At scale 2 the edge 10.6 becomes
            // 5.3 + 7 = 12.3, and the renderer's way back, (12.3 - 7) * 2, gives 10.6 again.
            cmd.ClipRect = ImVec4(clip.x / scale + origin.x, clip.y / scale + origin.y, clip.z / scale + origin.x,
                                  clip.w / scale + origin.y);
            list.CmdBuffer.push_back(cmd);
        }
        ImDrawList* lists[] = {&list};
        ImDrawData data;
        data.Valid = true;
        data.CmdLists = lists;
        data.CmdListsCount = 1;
        data.DisplayPos = origin;
        data.DisplaySize = ImVec2(400 / scale, 300 / scale);
        data.FramebufferScale = ImVec2(scale, scale);
        std::vector<ImVec4> before;
        // Copied before any narrowing, since ClipToArea changes the rectangles inside the list
        // itself.
        for (const ImDrawCmd& cmd : list.CmdBuffer) before.push_back(cmd.ClipRect);
        for (const PixelRect& area : areas) {
            {
                // The inner block ends this object's life before the rectangles are compared with
                // their old values below.
                ClipToArea narrowed(data, area);
                for (int i = 0; i < list.CmdBuffer.Size; ++i) {
                    // The expected part comes from the saved rectangle, because the one in the
                    // list is already narrowed.
                    const PixelRect own = renderer_scissor(data, before[std::size_t(i)]).intersected(area);
                    const PixelRect drawn = renderer_scissor(data, list.CmdBuffer[i].ClipRect);
                    // Empty rectangles can have many different coordinates, so here only the
                    // emptiness counts.
                    if (own.empty()) {
                        EXPECT_TRUE(drawn.empty()) << "scale " << scale << ", clip " << i;
                    } else {
                        EXPECT_EQ(drawn, own) << "scale " << scale << ", clip " << i << ", area " << area.x0 << ","
                                              << area.y0;
                    }
                }
            }
            for (int i = 0; i < list.CmdBuffer.Size; ++i) {
                const ImVec4 now = list.CmdBuffer[i].ClipRect, was = before[std::size_t(i)];
                // Compares the floats exactly: the old values themselves have to come back, not
                // ones recalculated with rounding. Otherwise errors would carry over into the next
                // area.
                EXPECT_TRUE(now.x == was.x && now.y == was.y && now.z == was.z && now.w == was.w);
            }
        }
    }
}

}  // namespace
}  // namespace kivo::shell
