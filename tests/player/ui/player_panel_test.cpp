/*
 * Drives the whole panel through PanelHarness as a user would, with keys, clicks and drags, and
 * checks the commands it sends, the trim range it keeps and what it draws. A test usually
 * publishes a state, runs a frame and then finds things on the screen by colour or by texture,
 * since the panel hands out no coordinates. Places measured on one frame are used for the pointer
 * on the next, so a frame with the wanted layout has to come first. The video is 30 s long
 * throughout, as the harness sets it. Times read back from the pointer are compared with a
 * tolerance, those from keys nearly exactly.
 */
#include "player/ui/player_panel.hpp"

#include <chrono>
#include <cmath>

#include <gtest/gtest.h>

#include "panel_harness.hpp"
#include "theme/palette.hpp"

namespace kivo::player {
namespace {

using testing::PanelHarness;
using testing::Span;
using Kind = PlayerCommand::Kind;
using namespace std::chrono_literals;

// These have to equal the colours the panel paints with: the helpers below find the track and the
// handles by nothing else.
constexpr ImU32 kTrack = IM_COL32(36, 41, 52, 255);
constexpr ImU32 kInHandle = IM_COL32(255, 94, 98, 255);
constexpr ImU32 kOutHandle = IM_COL32(124, 77, 255, 255);

RgbaImage picture(std::uint32_t w, std::uint32_t h) {
    RgbaImage image;
    image.width = w;
    image.height = h;
    // Four bytes a pixel; widening first keeps the product from being reckoned in 32 bits. The
    // contents do not matter here, only the size.
    image.pixels.assign(std::size_t(w) * h * 4, 200);
    return image;
}

std::vector<Kind> kinds(const std::vector<PlayerCommand>& commands) {
    std::vector<Kind> k;
    for (const auto& c : commands) k.push_back(c.kind);
    return k;
}

// The timeline's track: the rightmost piece in its colour (icon buttons use
// it only under the pointer).
Span track(const ImDrawData* data) { return testing::colour_pieces(data, kTrack).back(); }

// The x of a time on the drawn track.
float x_of(const ImDrawData* data, double seconds, double duration) {
    // At 7.5 of 30 s this is a quarter of the way from the left end to the right. The data must
    // come from a frame that drew the track.
    const Span t = track(data);
    return t.x0 + float(seconds / duration) * (t.x1 - t.x0);
}

// The seconds one point of the drawn track stands for: a pointer lands on
// whole pixels, and the track's edges are softened by a fraction of one.
double one_point(const ImDrawData* data, double duration) {
    const Span t = track(data);
    return duration / double(t.x1 - t.x0);
}

TEST(PlayerPanelTest, SpacePausesPlaysAndJumpsIntoTheTrimRange) {
    PanelHarness h;
    h.publish(5, true);
    h.press(shell::Key::Space);
    EXPECT_EQ(kinds(h.sent()), std::vector<Kind>{Kind::Pause});

    h.player.trim = TrimRange{10, 20};
    h.publish(15, false);
    h.press(shell::Key::Space);
    EXPECT_EQ(kinds(h.sent()), std::vector<Kind>{Kind::Play}) << "inside: plays from here";

    // 25 is past out, so a seek to 10 has to come before the play, or playback would start outside
    // the range.
    h.publish(25, false);
    h.press(shell::Key::Space);
    const auto sent = h.sent();
    ASSERT_EQ(kinds(sent), (std::vector<Kind>{Kind::Seek, Kind::Play})) << "outside: back to in first";
    EXPECT_EQ(sent[0].seconds, 10);
}

TEST(PlayerPanelTest, KeysSetAndClearTheTrimRange) {
    PanelHarness h;
    h.publish(12.0, false);
    h.press(shell::Key::I);
    // The out comes from the length in the frame slot, 30 s.
    EXPECT_EQ(h.player.trim, (TrimRange{12.0, 30.0}));
    // 5 s is before the in at 12, so O can go no lower than 12 + 0.2.
    h.publish(5.0, false);
    h.press(shell::Key::O);
    ASSERT_TRUE(h.player.trim);
    EXPECT_NEAR(h.player.trim->second, 12.2, 1e-9);
    h.press(shell::Key::Escape);
    EXPECT_FALSE(h.player.trim);
    EXPECT_TRUE(h.sent().empty()) << "trim keys send nothing";
}

TEST(PlayerPanelTest, KeysTypedIntoATextFieldNeverReachThePlayer) {
    PanelHarness h;
    h.publish(12.0, true);
    char text[32] = "";
    bool focus = true;
    auto field = [&] {
        // Focus is asked for once only; asking on every frame would keep restarting it.
        if (focus) ImGui::SetKeyboardFocusHere();
        focus = false;
        ImGui::InputText("name", text, sizeof text);
    };
    // The first frame asks for the focus and the second has it, so the field is active before any
    // key goes down.
    h.frame(field);
    h.frame(field);
    for (shell::Key key : {shell::Key::Space, shell::Key::I, shell::Key::O}) {
        // press() would draw its frames without the field, which would then lose the focus, so the
        // key is worked by hand with the field in both frames.
        h.headless.set_key(key, true);
        h.frame(field);
        h.headless.set_key(key, false);
        h.frame(field);
    }
    EXPECT_TRUE(h.sent().empty());
    EXPECT_FALSE(h.player.trim);
}

TEST(PlayerPanelTest, TrimKeysWaitWhileAnExportRunsButSpaceStillWorks) {
    PanelHarness h;
    h.player.trim = TrimRange{10, 20};
    // Nothing is sent through this until the test ends, so the export stays running for every key.
    auto finish = h.start_fake_export();
    h.publish(15, true);
    for (shell::Key key : {shell::Key::I, shell::Key::O, shell::Key::Escape}) h.press(key);
    EXPECT_EQ(h.player.trim, (TrimRange{10, 20}));
    h.press(shell::Key::Space);
    EXPECT_EQ(kinds(h.sent()), std::vector<Kind>{Kind::Pause});
}

TEST(PlayerPanelTest, PlaybackPausesAndReturnsToInAtTheEndOfTheRange) {
    PanelHarness h;
    h.player.trim = TrimRange{10, 20};
    h.publish(19.9, true);
    h.frame();
    EXPECT_TRUE(h.sent().empty());
    // At 19.9 nothing was due; out itself already is. The pause goes first, then the seek back to
    // in.
    h.publish(20.0, true);
    h.frame();
    const auto sent = h.sent();
    ASSERT_EQ(kinds(sent), (std::vector<Kind>{Kind::Pause, Kind::Seek}));
    EXPECT_EQ(sent[1].seconds, 10);

    // Nothing new is published, so this alone is what holds the stop back.
    h.player.scrub_seek = 20.0;  // the timeline is being dragged
    h.frame();
    EXPECT_TRUE(h.sent().empty());
}

TEST(PlayerPanelTest, PicturesGoToOneTextureShrunkToFitOrAtTheirOwnSize) {
    PanelHarness h;  // 1300 × 700: the picture area is 1252 × 604 from (24, 24)
    // The harness has already drawn two frames, both without a picture.
    EXPECT_FALSE(h.player.texture.valid()) << "Loading…";
    h.publish(0, true, picture(2504, 302));
    h.frame();
    ASSERT_TRUE(h.player.texture.valid());
    // 2504 × 302 into 1252 × 604 is scaled by 1252 / 2504 = 0.5, giving 1252 × 151: the full width
    // from 24 to 1276.
    const Span big = testing::image_span(h.last, h.player.texture.id());
    EXPECT_FLOAT_EQ(big.x0, 24);
    EXPECT_FLOAT_EQ(big.x1, 1276);
    EXPECT_FLOAT_EQ(big.y1 - big.y0, 151) << "half its size, keeping its proportions";

    h.publish(0.1, true, picture(2504, 302));
    h.frame();
    EXPECT_EQ(h.headless.textures().created(), 1);
    EXPECT_EQ(h.headless.textures().updated(), 1) << "the same texture, updated in place";

    // A picture of another size still goes into the same texture, so the count of those created
    // stays at 1 below.
    h.publish(0.2, true, picture(200, 100));
    h.frame();
    const Span small = testing::image_span(h.last, h.player.texture.id());
    EXPECT_FLOAT_EQ(small.x1 - small.x0, 200) << "never enlarged";
    EXPECT_FLOAT_EQ(small.y1 - small.y0, 100);
    // The area's centre is 24 + 1252 / 2 = 650 across and 24 + 604 / 2 = 326 down.
    EXPECT_FLOAT_EQ((small.x0 + small.x1) / 2, 650) << "centred";
    EXPECT_FLOAT_EQ((small.y0 + small.y1) / 2, 326);
    EXPECT_EQ(h.headless.textures().created(), 1);

    // No publish before this frame, so the second update, from the small picture, must remain the
    // last.
    h.frame();
    EXPECT_EQ(h.headless.textures().updated(), 2) << "a picture reaches the texture once";

    h.publish(0.3, false, std::nullopt, "the decoder failed");
    h.frame();
    EXPECT_FALSE(testing::image_span(h.last, h.player.texture.id()).found()) << "the error shows instead";
}

// The area of the triangles painted wholly in `colour` (any opacity but none).
float painted_area(const ImDrawData* data, ImU32 colour) {
    // Unlike colour_pieces, this leaves out vertices with no opacity, so the soft fringe adds no
    // area.
    const auto in_colour = [&](const ImDrawVert& v) {
        return (v.col & 0x00FFFFFFu) == (colour & 0x00FFFFFFu) && (v.col >> 24) != 0;
    };
    float area = 0;
    for (int l = 0; l < data->CmdListsCount; ++l) {
        const ImDrawList* list = data->CmdLists[l];
        for (const ImDrawCmd& cmd : list->CmdBuffer) {
            // Indices come in threes, one triangle each.
            for (unsigned i = cmd.IdxOffset; i + 2 < cmd.IdxOffset + cmd.ElemCount; i += 3) {
                const auto& at = [&](unsigned k) -> const ImDrawVert& {
                    return list->VtxBuffer[int(cmd.VtxOffset + list->IdxBuffer[int(k)])];
                };
                const ImDrawVert &a = at(i), &b = at(i + 1), &c = at(i + 2);
                if (!in_colour(a) || !in_colour(b) || !in_colour(c)) continue;
                // Half the cross product of two sides: legs of 10 and 10 give 100 / 2 = 50. The
                // absolute value makes the winding irrelevant. Triangles that overlap are counted
                // once each, so a second layer shows up in the sum.
                area += std::abs((b.pos.x - a.pos.x) * (c.pos.y - a.pos.y) - (c.pos.x - a.pos.x) * (b.pos.y - a.pos.y)) / 2;
            }
        }
    }
    return area;
}

// A software renderer shades every pixel of every layer: the playing picture
// is drawn over its area once, its black edge around it and not beneath it,
// and sampled without filtering.
TEST(PlayerPanelTest, ThePictureIsFramedByItsEdgeWithNothingPaintedBeneathItAndReadAsItIs) {
    PanelHarness h;
    // Smaller than the 1252 × 604 area, so it is shown at its own size.
    h.publish(0, true, picture(1200, 500));
    h.frame();
    const Span shown = testing::image_span(h.last, h.player.texture.id());
    ASSERT_TRUE(shown.found());
    // Every black piece counts towards this span, so black painted anywhere further out would push
    // it past the picture's edge and fail the checks below.
    const Span edge = testing::colour_span(h.last, IM_COL32(0, 0, 0, 255));
    // One point out, give or take its smoothed fringe.
    EXPECT_NEAR(edge.x0, shown.x0 - 1, 1);
    EXPECT_NEAR(edge.x1, shown.x1 + 1, 1);
    EXPECT_NEAR(edge.y0, shown.y0 - 1, 1);
    EXPECT_NEAR(edge.y1, shown.y1 + 1, 1);
    const float picture_area = (shown.x1 - shown.x0) * (shown.y1 - shown.y0);
    const float perimeter = 2 * ((shown.x1 - shown.x0) + (shown.y1 - shown.y0));
    // At 1200 × 500 the perimeter is 3400, so the limit is 13600 square points. A thin frame stays
    // well under it, while a black rectangle beneath the picture would add about 600000.
    EXPECT_LT(painted_area(h.last, IM_COL32(0, 0, 0, 255)), 4 * perimeter)
        << "the picture's " << picture_area << " square points are painted black beneath it";
    // It comes at the size it is shown: read pixel for pixel, not blended from four.
    const auto options = h.headless.textures().options(reinterpret_cast<std::uintptr_t>(h.player.texture.id()));
    ASSERT_TRUE(options.has_value());
    EXPECT_FALSE(options->linear);
}

// The callbacks around the command that draws `id`: the one set before it
// (none when the renderer's own state holds) and the one right after it.
struct StateAround {
    ImDrawCallback before = nullptr, after = nullptr;
    bool found = false;
};

// Walks the commands in drawing order and remembers the callback in force, as a renderer would
// meet them. Should the texture be drawn more than once, the last time is what is returned.
StateAround state_around(const ImDrawData* data, ImTextureID id) {
    StateAround around;
    for (int l = 0; l < data->CmdListsCount; ++l) {
        const ImVector<ImDrawCmd>& cmds = data->CmdLists[l]->CmdBuffer;
        ImDrawCallback state = nullptr;
        for (int i = 0; i < cmds.Size; ++i) {
            if (cmds[i].UserCallback) {
                // A reset gives the renderer its own state back, which counts as no callback.
                state = cmds[i].UserCallback == ImDrawCallback_ResetRenderState ? nullptr : cmds[i].UserCallback;
                continue;
            }
            // A command without indices draws nothing, so it does not count as showing the
            // picture.
            if (cmds[i].TextureId != id || cmds[i].ElemCount == 0) continue;
            around.found = true;
            around.before = state;
            // Stays null when an ordinary draw command follows or the list ends here.
            around.after = i + 1 < cmds.Size ? cmds[i + 1].UserCallback : nullptr;
        }
    }
    return around;
}

// An MP4's pictures cover their area: written over it as they are, not
// blended, which costs a software renderer a read and a mix for every pixel
// of every frame. A GIF's may be see-through, and are blended.
TEST(PlayerPanelTest, AnOpaqueVideosPictureIsWrittenWithoutBlendingAndAGifsIsBlended) {
    for (const bool opaque : {true, false}) {
        SCOPED_TRACE(opaque ? "MP4" : "GIF");
        PanelHarness h;
        h.player.opaque = opaque;
        h.publish(0, true, picture(600, 300));
        h.frame();
        const StateAround around = state_around(h.last, h.player.texture.id());
        ASSERT_TRUE(around.found);
        // For the GIF this asks the opposite: no callback may be in force.
        EXPECT_EQ(around.before != nullptr, opaque) << "a state of its own while the picture is drawn";
        // Without a state of its own there is nothing to undo, so the GIF's following command is
        // left unchecked.
        if (opaque) {
            EXPECT_EQ(around.after, ImDrawCallback_ResetRenderState) << "the renderer's blending again after it";
        }
    }
}

TEST(PlayerPanelTest, AClickOnTheTimelineSeeksThere) {
    PanelHarness h;
    h.publish(0, false);
    h.frame();
    // The place is measured on the frame just drawn; the click then runs three more without moving
    // the track.
    const float x = x_of(h.last, 7.5, 30);
    h.click(ImVec2(x, track(h.last).centre().y));
    const auto sent = h.sent();
    ASSERT_EQ(kinds(sent), std::vector<Kind>{Kind::Seek}) << "the release at the same place sends nothing more";
    // The target is a pixel, not a time, so the seek may be off by one and a half points' worth of
    // seconds.
    EXPECT_NEAR(sent[0].seconds, 7.5, one_point(h.last, 30) * 1.5);
    EXPECT_FALSE(h.player.scrub_seek) << "a click leaves no scrubbing behind";
}

TEST(PlayerPanelTest, UntilTheThreadShowsASeekItsTargetIsThePosition) {
    PanelHarness h;
    h.publish(20, false);
    h.frame();
    // The slot keeps saying 20 s after this, as no publish has answered the seek.
    h.click(ImVec2(x_of(h.last, 7.5, 30), track(h.last).centre().y));
    const auto sent = h.sent();
    ASSERT_EQ(kinds(sent), std::vector<Kind>{Kind::Seek});
    // The frame at 20 s is still on screen: I takes the time clicked.
    h.press(shell::Key::I);
    ASSERT_TRUE(h.player.trim);
    EXPECT_DOUBLE_EQ(h.player.trim->first, sent[0].seconds);

    // Shown: the thread's position holds again.
    h.publish(12, false);
    // The publish marked the seek as shown, so O reads 12 from the slot and not the clicked 7.5 or
    // so.
    h.press(shell::Key::O);
    EXPECT_DOUBLE_EQ(h.player.trim->second, 12);
}

TEST(PlayerPanelTest, DraggingSendsSeeksOnlyPastTheThreshold) {
    PanelHarness h;
    h.publish(0, false);
    h.frame();
    const float y = track(h.last).centre().y;
    const float x = x_of(h.last, 10, 30);
    // Points per second times 0.01. On a track 900 points wide that is 30 × 0.01 = 0.3 points, so
    // the movement is smaller than a pixel.
    const float step = (track(h.last).x1 - track(h.last).x0) / 30 * 0.01f;  // 0.01 s of video
    h.headless.io().MousePos = ImVec2(x, y);
    h.frame();
    h.headless.io().MouseDown[0] = true;
    h.frame();
    h.headless.io().MousePos = ImVec2(x + step, y);
    h.frame();
    // The one command is the press's own seek. The move stays below the threshold that seek_needed
    // applies, yet scrubbing goes on.
    EXPECT_EQ(h.sent().size(), 1u) << "0.01 s further sends nothing";
    ASSERT_TRUE(h.player.scrub_seek);
    // Ten steps from the press make 0.1 s, clearly past the threshold, so one more seek follows.
    h.headless.io().MousePos = ImVec2(x + 10 * step, y);
    h.frame();
    EXPECT_EQ(h.sent().size(), 1u);
    EXPECT_NEAR(*h.player.scrub_seek, 10.1, one_point(h.last, 30) * 1.5);
    h.headless.io().MouseDown[0] = false;
    // Letting go ends the scrubbing, so the position comes from the slot again and the stop at out
    // can work.
    h.frame();
    EXPECT_FALSE(h.player.scrub_seek);
}

TEST(PlayerPanelTest, HandlesAreGrabbedWithinTenPointsTheInHandleOnATie) {
    const struct {
        TrimRange before;
        double press_at;  // seconds
        float offset;     // points from there
        double drag_to;   // seconds
        TrimRange after;
        const char* why;
    } cases[] = {
        {{10, 20}, 10, 5, 5, {5, 20}, "near in: in moves"},
        {{10, 20}, 20, -5, 25, {10, 25}, "near out: out moves"},
        {{10, 10}, 10, 0, 5, {5, 10}, "a tie takes in"},
        {{10, 20}, 20, 0, 3, {10, 10.2}, "out stops 0.2 s after in"},
        {{10, 20}, 10, 0, -5, {0, 20}, "in stops at 0"},
        {{10, 20}, 20, 0, 40, {10, 30}, "out stops at the end"},
        {{10, 20}, 15, 0, 16, {10, 20}, "far from both: a seek"},
    };
    // Each case gets a harness of its own, so no drag or seek is left over from the one before.
    for (const auto& c : cases) {
        PanelHarness h;
        h.player.trim = c.before;
        h.publish(15, false);
        h.frame();
        const Span t = track(h.last);
        const float y = t.centre().y;
        // Times outside the video are held to its ends, so a drag to -5 lets go at the left end of
        // the track and one to 40 at the right end.
        auto x_at = [&](double s) { return t.x0 + float(std::clamp(s, 0.0, 30.0) / 30) * (t.x1 - t.x0); };
        // The press is up to five points off the handle, within the ten that grab it; the last
        // case is far from both and scrubs instead.
        h.drag(ImVec2(x_at(c.press_at) + c.offset, y), ImVec2(x_at(c.drag_to), y));
        ASSERT_TRUE(h.player.trim) << c.why;
        // The handle goes to the pointer's own time and does not keep the distance it was grabbed
        // at. On a track narrower than the 1300-point display, five points are more than 0.11 s,
        // which this tolerance would not let through.
        EXPECT_NEAR(h.player.trim->first, c.after.first, 0.05) << c.why;
        EXPECT_NEAR(h.player.trim->second, c.after.second, 0.05) << c.why;
        // The release has to clear both kinds of drag, or the next pointer movement would carry on
        // with it.
        EXPECT_EQ(h.player.trim_drag, TrimHandle::None) << c.why;
        EXPECT_FALSE(h.player.scrub_seek) << c.why;
        const auto sent = h.sent();
        ASSERT_FALSE(sent.empty()) << c.why;
        // Moving a handle seeks too, so whichever way the press was taken, a seek is the last
        // thing sent.
        EXPECT_EQ(sent.back().kind, Kind::Seek) << c.why;
    }
}

TEST(PlayerPanelTest, TrimModeDrawsBothHandles) {
    PanelHarness h;
    h.player.trim = TrimRange{6, 24};
    h.publish(12, false);
    h.frame();
    // The span takes in everything painted in the handle's colour, so the centre is right only if
    // nothing far from the handle shares it.
    const Span in = testing::colour_span(h.last, kInHandle);
    const Span out = testing::colour_span(h.last, kOutHandle);
    ASSERT_TRUE(in.found());
    ASSERT_TRUE(out.found());
    EXPECT_NEAR(in.centre().x, x_of(h.last, 6, 30), 0.5);
    EXPECT_NEAR(out.centre().x, x_of(h.last, 24, 30), 0.5);
    EXPECT_NEAR(in.y1 - in.y0, 22, 1.5) << "22 points high, with its soft edge";
}

TEST(PlayerPanelTest, ExportOutcomesReachTheMainWindowAndSavedEndsTrimming) {
    const struct {
        bool ok;
        bool cancel;
        bool reported;
        bool trim_after;
    } cases[] = {{true, false, true, false}, {false, false, true, true}, {false, true, false, true}};
    for (const auto& c : cases) {
        PanelHarness h;
        h.player.trim = TrimRange{1, 2};
        auto finish = h.start_fake_export();
        h.frame();
        // Nothing has arrived yet, so a running export must not be reported as finished.
        EXPECT_FALSE(h.outcome.finished);
        // The flag is set by hand and the failure sent below plays the stopped export's answer.
        // With the flag up, that failure is not reported.
        if (c.cancel) *h.player.running_export->cancel = true;
        if (c.ok) finish.send(ExportSaved{"/videos/clip 2.mp4"});
        else finish.send(fail("disk full"));
        h.frame();
        EXPECT_FALSE(h.player.running_export);
        EXPECT_EQ(h.outcome.finished.has_value(), c.reported);
        // Only a saved file ends the trim; after a failure or a cancel the range is still there.
        EXPECT_EQ(h.player.trim.has_value(), c.trim_after);
        if (c.ok) {
            EXPECT_EQ(std::get<export_status::Saved>(*h.outcome.finished).path, "/videos/clip 2.mp4");
        }
    }
}

// Pressing I or O, a trim ended, an export running: the timeline keeps its
// place and length, so a click lands on the time that was under the pointer.
TEST(PlayerPanelTest, TheTimelineKeepsItsPlaceWhateverTheRowShows) {
    for (const char* path : {"/videos/clip.mp4", "/videos/clip.gif"}) {
        SCOPED_TRACE(path);
        PanelHarness h(path);
        h.publish(12, false);
        h.frame();
        // Measured with no trim and no export, this is the place every later state is held to.
        const Span resting = track(h.last);
        const auto same_place = [&](const char* when) {
            const Span now = track(h.last);
            EXPECT_NEAR(now.x0, resting.x0, 0.5) << when;
            EXPECT_NEAR(now.x1, resting.x1, 0.5) << when;
            EXPECT_NEAR(now.y0, resting.y0, 0.5) << when;
        };
        // An export runs while the row is looked at, then fails.
        const auto exporting = [&](const char* when) {
            auto finish = h.start_fake_export();
            h.frame();
            same_place(when);
            // A failure and not a success, because a saved export would end the trim that the next
            // steps need.
            finish.send(fail("disk full"));
            h.frame();
        };
        h.press(shell::Key::I);
        ASSERT_TRUE(h.player.trim);
        h.frame();
        same_place("after I");
        // Later than the in at 12, so O takes it as it is, and the row now has a range with
        // two-figure seconds to show.
        h.publish(27.5, false);
        h.press(shell::Key::O);
        h.frame();
        same_place("after O");
        exporting("while the trimmed copy is saved");
        h.press(shell::Key::Escape);
        ASSERT_FALSE(h.player.trim);
        h.frame();
        same_place("after the trim ended");
        // With the trim gone, the row is that of an export of the whole video.
        exporting("while a GIF is saved");
    }
}

// The neutral buttons of the row, left to right.
std::vector<Span> neutral_buttons(const ImDrawData* data) { return testing::colour_pieces(data, theme::SURFACE.u32()); }

TEST(PlayerControlsTest, CancelDuringAnExportCountsOnlyAfterHalfASecond) {
    PanelHarness h;
    h.player.trim = TrimRange{1, 2};
    auto finish = h.start_fake_export();
    h.frame();
    const auto buttons = neutral_buttons(h.last);
    // While an export runs the row has no other button in this colour, so the first piece must be
    // Cancel.
    ASSERT_EQ(buttons.size(), 1u) << "only Cancel";
    const ImVec2 cancel = buttons.front().centre();
    // The fake clock moves only when told to, so the frames of a click take no time: 400 ms is
    // refused, and 400 + 100 = 500 ms is just enough.
    h.clock->advance(400ms);
    h.click(cancel);
    EXPECT_FALSE(*h.player.running_export->cancel) << "too soon";
    h.clock->advance(100ms);
    h.click(cancel);
    EXPECT_TRUE(*h.player.running_export->cancel);
    // Off the row, so that nothing is hovered when its colours are read.
    h.headless.io().MousePos = ImVec2(0, 0);
    h.frame();
    // No result has been sent, so the export is still running; the raised flag alone takes the
    // button away.
    EXPECT_TRUE(neutral_buttons(h.last).empty()) << "the Cancel button goes";
}

TEST(PlayerControlsTest, AGifVideoOffersNoSaveAsGif) {
    const struct {
        const char* path;
        bool trim;
        std::size_t neutral;
    } cases[] = {
        {"/v/clip.mp4", false, 1}, {"/v/clip.gif", false, 0}, {"/v/clip.GIF", false, 0},
        {"/v/clip.mp4", true, 2},  {"/v/clip.gif", true, 1},
    };
    // An MP4 has the GIF button, and a trim adds Cancel: 1 and 2. For a GIF the first is missing,
    // which leaves 0 and 1, and the ending is recognised in capitals too.
    for (const auto& c : cases) {
        PanelHarness h(c.path);
        if (c.trim) h.player.trim = TrimRange{1, 2};
        h.frame();
        EXPECT_EQ(neutral_buttons(h.last).size(), c.neutral) << c.path << " " << c.trim;
    }
}

TEST(PlayerControlsTest, TheTrimButtonSelectsTheWholeVideoAndCancelEndsIt) {
    PanelHarness h("/v/clip.gif");
    h.frame();
    // The trim button is the last icon button before the timeline.
    const Span t = track(h.last);
    // 8 points of gap and half of a 34-point button to the left of the track: the button's middle.
    h.click(ImVec2(t.x0 - 8 - 17, t.centre().y));
    ASSERT_TRUE(h.player.trim);
    // The whole video, from 0 to the harness's 30 s.
    EXPECT_EQ(*h.player.trim, (TrimRange{0, 30}));
    h.headless.io().MousePos = ImVec2(0, 0);
    h.frame();
    const auto buttons = neutral_buttons(h.last);
    ASSERT_EQ(buttons.size(), 1u);
    // A trimmed GIF has one neutral button, so this must be the Cancel that ends the trim.
    h.click(buttons.front().centre());
    EXPECT_FALSE(h.player.trim);
}

TEST(PlayerControlsTest, ShowInFolderAndOpenElsewhereAreAskedOfTheDesktop) {
    PanelHarness h("/v/clip.gif");
    h.frame();
    const Span t = track(h.last);
    const float y = t.centre().y;
    // From the timeline leftwards: trim, open in default player, show in folder.
    const float pitch = 34 + h.headless.gui().style().ItemSpacing.x;
    std::optional<DesktopRequest> asked;
    auto click_and_collect = [&](float x) {
        // Cleared first, so a click that asks for nothing cannot pass on the answer of the last
        // one.
        asked.reset();
        h.headless.io().MousePos = ImVec2(x, y);
        h.frame();
        h.headless.io().MouseDown[0] = true;
        h.frame();
        h.headless.io().MouseDown[0] = false;
        h.frame();
        // The outcome is replaced on every frame, so the request is there only right after the
        // frame of the release.
        asked = h.outcome.desktop;
    };
    // One pitch, a button and the spacing beside it, leads from the middle of one icon button to
    // the middle of the next on its left.
    click_and_collect(t.x0 - 8 - 17 - pitch);
    EXPECT_EQ(asked, DesktopRequest::OpenWithDefaultApp);
    EXPECT_EQ(kinds(h.sent()), std::vector<Kind>{Kind::Pause}) << "playback pauses first";
    click_and_collect(t.x0 - 8 - 17 - 2 * pitch);
    EXPECT_EQ(asked, DesktopRequest::ShowInFolder);
}


// While paused the playback thread publishes no picture, and the panel sends
// the screen nothing: the texture is made once and never updated. The
// picture area's size in pixels goes to the playback thread once.
TEST(PlayerPanelTest, NothingIsUploadedWhilePausedAndTheAreaIsSentOnce) {
    PanelHarness h;  // 1300 × 700: the picture area is 1252 × 604
    h.publish(0, false, picture(600, 300));
    h.frame();
    for (int i = 0; i < 20; ++i) {
        // No picture is passed, as from a paused thread, so these twenty frames have nothing to
        // upload.
        h.publish(0, false);
        h.frame();
    }
    EXPECT_EQ(h.headless.textures().created(), 1);
    EXPECT_EQ(h.headless.textures().updated(), 0);
    // This has to come before fits is read: sent() is what drains the channel and sorts the sizes
    // into it.
    EXPECT_TRUE(h.sent().empty());
    // One size for all the frames drawn, the harness's first two included, as the display never
    // changed.
    ASSERT_EQ(h.fits.size(), 1u);
    EXPECT_EQ(h.fits[0].width, 1252u);
    EXPECT_EQ(h.fits[0].height, 604u);
}

}  // namespace
}  // namespace kivo::player

