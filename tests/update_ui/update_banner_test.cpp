// The update banner: its texts and controls per download view, drawn
// headless with the program's fonts, pressed and looked at.

#include <cstdlib>
#include <tuple>
#include <fstream>

#include <fmt/format.h>
#include <gtest/gtest.h>

#include "core/image_codecs.hpp"
#include "core/version.hpp"
#include "shell/gui.hpp"
#include "shell/headless.hpp"
#include "theme/draw_raster.hpp"
#include "theme/fonts_setup.hpp"
#include "theme/palette.hpp"
#include "theme/style.hpp"
#include "update_ui/update_banner.hpp"

namespace kivo::app {
namespace {

using Kind = BannerControl::Kind;

// The version stays fixed at 0.5.0 because the headline and put-off tests spell it out; only the
// title varies, and an empty one exercises the shorter detail text.
update::Latest offer(std::string title = "Faster captures.") {
    update::Latest latest;
    latest.version = "0.5.0";
    latest.title = std::move(title);
    return latest;
}

// Pairs the standard offer with a download state. An empty optional means no download has begun,
// and `in_place` decides between Update now and Download as the main button.
UpdateView view_of(std::optional<update::DownloadState> download, bool in_place = true) {
    return UpdateView{offer(), in_place, std::move(download)};
}

// What a person reads and presses, from the right edge: kind, text, action.
using Seen = std::tuple<Kind, std::string, BannerAction>;

// Reduces controls to comparable tuples, keeping their order, so a swapped pair of buttons fails
// as surely as a wrong text. Tooltip, button look and fill are dropped here and need checks of
// their own.
std::vector<Seen> seen(const std::vector<BannerControl>& controls) {
    std::vector<Seen> out;
    for (const BannerControl& c : controls) out.emplace_back(c.kind, c.text, c.action);
    return out;
}

TEST(UpdateBannerControls, FollowTheDownloadView) {
    struct Case {
        const char* name;
        UpdateView view;
        std::vector<Seen> expected;
    };
    // Expected lists run from the right edge inwards, so Not now comes before the main button. A
    // running download replaces both buttons with one bar, and its percentage is clamped: 0.5
    // reads 50%, while 1.7 reads 100% rather than 170%.
    const Case cases[] = {
        {"no download, replaceable",
         view_of(std::nullopt),
         {{Kind::Button, "Not now", BannerAction::NotNow}, {Kind::Button, "Update now", BannerAction::UpdateNow}}},
        {"no download, not replaceable",
         view_of(std::nullopt, false),
         {{Kind::Button, "Not now", BannerAction::NotNow}, {Kind::Button, "Download", BannerAction::Download}}},
        {"a failed download offers the buttons again",
         view_of(update::Failed{"x"}),
         {{Kind::Button, "Not now", BannerAction::NotNow}, {Kind::Button, "Update now", BannerAction::UpdateNow}}},
        {"half way", view_of(update::Downloading{0.5f}), {{Kind::Progress, "Downloading… 50%", BannerAction::None}}},
        {"past the end", view_of(update::Downloading{1.7f}), {{Kind::Progress, "Downloading… 100%", BannerAction::None}}},
        {"checking the whole file",
         view_of(update::Verifying{}),
         {{Kind::Spinner, "", BannerAction::None}, {Kind::Label, "Checking it…", BannerAction::None}}},
        {"verified, waiting for the capture",
         view_of(update::Ready{}),
         {{Kind::Spinner, "", BannerAction::None}, {Kind::Label, "Restarting when the capture is done…", BannerAction::None}}},
    };
    for (const Case& c : cases) {
        // Names the case in a failure message, since every case shares the one expectation below.
        SCOPED_TRACE(c.name);
        EXPECT_EQ(seen(banner_controls(c.view)), c.expected);
    }
}

TEST(UpdateBannerControls, UpdateNowTellsWhatHappensAndTheBarNeverPassesFull) {
    // Index 0 is Not now and index 1 is Update now, the right-to-left order that the case table
    // above pins down.
    const auto buttons = banner_controls(view_of(std::nullopt));
    EXPECT_EQ(buttons[1].tooltip, "Kivo saves your work, installs the new version and restarts");
    EXPECT_EQ(buttons[1].button, theme::ButtonKind::Primary);
    EXPECT_EQ(buttons[0].button, theme::ButtonKind::Ghost);
    // When the program can't be replaced in place, the second button is Download, which promises
    // no restart and so has no tooltip.
    EXPECT_TRUE(banner_controls(view_of(std::nullopt, false))[1].tooltip.empty());
    // The fraction is held between 0 and 1: 1.7 becomes 1, -0.2 becomes 0, and 0.25 passes through
    // unchanged. Exact comparison works because these three expected values have exact float
    // forms.
    EXPECT_EQ(banner_controls(view_of(update::Downloading{1.7f}))[0].fill, 1.0f);
    EXPECT_EQ(banner_controls(view_of(update::Downloading{-0.2f}))[0].fill, 0.0f);
    EXPECT_EQ(banner_controls(view_of(update::Downloading{0.25f}))[0].fill, 0.25f);
}

TEST(UpdateBannerTexts, HeadlineAndDetail) {
    EXPECT_EQ(banner_headline(offer()), "Kivo 0.5.0 is available");
    // The running version comes from `kVersion`, so raising it doesn't break the test. With an
    // empty title the detail starts directly at "You have", with no leading space left behind.
    EXPECT_EQ(banner_detail(offer()), fmt::format("Faster captures. You have {}.", kVersion));
    EXPECT_EQ(banner_detail(offer("")), fmt::format("You have {}.", kVersion));
}

// The second argument is the version that was put off. It hides the banner just for a matching
// offer: putting off 0.5.0 hides the 0.5.0 offer, while an earlier 0.4.99 doesn't. Without an
// offer there is nothing to show.
TEST(UpdateBannerShown, UnlessThisVersionWasPutOff) {
    EXPECT_FALSE(banner_shown(std::nullopt, std::nullopt));
    EXPECT_TRUE(banner_shown(offer(), std::nullopt));
    EXPECT_FALSE(banner_shown(offer(), std::string("0.5.0")));
    EXPECT_TRUE(banner_shown(offer(), std::string("0.4.99")));
}

const ImVec2 kSize(900, kBannerHeight);

class UpdateBannerDrawing : public ::testing::Test {
protected:
    // Fonts and style are in place before the first frame is drawn. The style is edited as a local
    // copy, so it takes effect only through `set_style`.
    UpdateBannerDrawing() : headless(kSize) {
        theme::register_fonts(headless.gui().fonts());
        ImGuiStyle style = headless.gui().style();
        theme::apply_style(style);
        headless.gui().set_style(style);
    }

    // One frame of the banner in a window of its size; what it returned.
    ImDrawData* frame(const UpdateView& view) {
        // The lambda stores the banner's result in `outcome` while the frame is being built, so
        // callers can read the drawn rectangles and the action as soon as this returns.
        return headless.frame([&](shell::Gui& gui) {
            ImGui::SetNextWindowPos(ImVec2(0, 0));
            ImGui::SetNextWindowSize(kSize);
            // ImGui paints the window background inside `Begin`, so the colour must be pushed
            // before it and can be popped right after, before the banner draws its own controls.
            ImGui::PushStyleColor(ImGuiCol_WindowBg, ImVec4(33 / 255.f, 29 / 255.f, 56 / 255.f, 1));
            ImGui::Begin("##banner", nullptr, ImGuiWindowFlags_NoDecoration);
            ImGui::PopStyleColor();
            outcome = update_banner(gui, view, ImVec2(kBannerMarginX, kBannerMarginY),
                                    ImVec2(kSize.x - kBannerMarginX, kSize.y - kBannerMarginY));
            ImGui::End();
        });
    }

    // The banner pressed at the centre of the control with `text`: what the release frame returned.
    BannerAction press(const UpdateView& view, const std::string& text) {
        // A first frame is needed just to learn where the controls land. The mouse button is up
        // here, so a pointer left over from an earlier press triggers nothing.
        frame(view);
        const DrawnControl* target = nullptr;
        // The search doesn't stop at a match, so if two controls shared a text the last one drawn
        // would be pressed.
        for (const DrawnControl& d : outcome.drawn)
            if (d.control.text == text) target = &d;
        // A missing control is reported without ending the function, so the null check below is
        // what keeps `target` from being dereferenced.
        EXPECT_TRUE(target) << text;
        if (!target) return BannerAction::None;
        // Read the rectangle before the next frame: `target` points into `outcome.drawn`, which
        // that frame replaces.
        headless.io().MousePos = ImVec2((target->min.x + target->max.x) / 2, (target->min.y + target->max.y) / 2);
        // One frame with the pointer resting on the control, one with the button down, one with it
        // up. ImGui buttons by default report a click on release over the item that was pressed,
        // so the action is taken from the last frame.
        frame(view);
        headless.io().MouseDown[0] = true;
        frame(view);
        headless.io().MouseDown[0] = false;
        frame(view);
        return outcome.action;
    }

    // The banner as a person sees it, kept in KIVO_SNAPSHOT_DIR when that is set.
    RgbaImage picture(const UpdateView& view, const std::string& name) {
        ImDrawData* data = nullptr;
        // Just the last frame's draw data is rasterised. ImGui owns that data and reuses it for
        // the next frame, so it has to be drawn before `frame` runs again.
        for (int i = 0; i < 3; ++i) data = frame(view);
        test::DrawRaster raster(std::uint32_t(kSize.x), std::uint32_t(kSize.y), {255, 255, 255});
        raster.add_font_atlas(headless.gui().fonts().atlas());
        raster.draw(data);
        if (const char* dir = std::getenv("KIVO_SNAPSHOT_DIR")) {
            // If encoding yields nothing, no file is written, and the test still gets its pixels.
            if (const auto png = encode_png(raster.canvas()))
                std::ofstream(std::string(dir) + "/" + name + ".png", std::ios::binary)
                    .write(reinterpret_cast<const char*>(png->data()), std::streamsize(png->size()));
        }
        return raster.canvas();
    }

    // The progress bar's rectangle in the last frame.
    std::pair<ImVec2, ImVec2> progress_rect() const {
        // Without a bar the test is marked failed and an empty rectangle comes back, for which
        // `filled_share` samples nothing and returns 0.
        for (const DrawnControl& d : outcome.drawn)
            if (d.control.kind == Kind::Progress) return {d.min, d.max};
        ADD_FAILURE() << "no progress bar";
        return {};
    }

    shell::HeadlessGui headless;
    // Overwritten by each `frame` call, so it describes the latest frame alone.
    BannerOutcome outcome;
};

TEST_F(UpdateBannerDrawing, ButtonsActWhenPressed) {
    EXPECT_EQ(press(view_of(std::nullopt), "Not now"), BannerAction::NotNow);
    EXPECT_EQ(press(view_of(std::nullopt), "Update now"), BannerAction::UpdateNow);
    EXPECT_EQ(press(view_of(std::nullopt, false), "Download"), BannerAction::Download);
}

TEST_F(UpdateBannerDrawing, ControlsSitAtTheRightEdgeInsideTheStrip) {
    frame(view_of(std::nullopt));
    // Fatal on purpose, as the lines below index both controls.
    ASSERT_EQ(outcome.drawn.size(), 2u);
    EXPECT_FLOAT_EQ(outcome.drawn[0].max.x, kSize.x - kBannerMarginX) << "Not now is rightmost";
    EXPECT_LT(outcome.drawn[1].max.x, outcome.drawn[0].min.x) << "Update now to its left";
    for (const DrawnControl& d : outcome.drawn) {
        // Half a pixel of slack allows for rounding in the layout.
        EXPECT_GE(d.min.y, kBannerMarginY - 0.5f);
        EXPECT_LE(d.max.y, kSize.y - kBannerMarginY + 0.5f);
    }
}

// The share of a row near the bar's top, above its label, painted in the fill colour.
float filled_share(const RgbaImage& picture, std::pair<ImVec2, ImVec2> bar, theme::Rgb fill) {
    const auto y = std::uint32_t(bar.first.y + 4);
    int filled = 0, total = 0;
    // Three pixels are skipped at either end to stay off the bar's edges. A bar from x 100 to 200
    // is sampled from 103 to 196, 94 pixels in all.
    for (auto x = std::uint32_t(bar.first.x) + 3; x + 3 < std::uint32_t(bar.second.x); ++x, ++total) {
        const std::uint8_t* p = picture.at(x, y);
        // Each channel may differ by up to 11, so a red of 124 matches 113 to 135.
        if (std::abs(p[0] - fill.r) < 12 && std::abs(p[1] - fill.g) < 12 && std::abs(p[2] - fill.b) < 12) ++filled;
    }
    // A bar too narrow to sample counts as unfilled instead of dividing by zero.
    return total ? float(filled) / float(total) : 0;
}

TEST_F(UpdateBannerDrawing, TheBarFillsToTheFractionAndNoFurther) {
    const theme::Rgb fill{124, 92, 255};  // the banner's accent
    const RgbaImage half = picture(view_of(update::Downloading{0.5f}), "update_banner_half");
    // Measure each picture before drawing the next, since `progress_rect` reads the most recent
    // frame.
    const float half_share = filled_share(half, progress_rect(), fill);
    const RgbaImage over = picture(view_of(update::Downloading{1.7f}), "update_banner_over");
    const float over_share = filled_share(over, progress_rect(), fill);
    // The bounds are loose, so edge pixels and blending don't decide the result.
    EXPECT_GT(half_share, 0.4f);
    EXPECT_LT(half_share, 0.6f);
    EXPECT_GT(over_share, 0.9f) << "drawn full";
}

TEST_F(UpdateBannerDrawing, Snapshots) {
    // For looking at; each must draw something besides the fill.
    const std::pair<const char*, UpdateView> views[] = {
        {"update_banner_offer", view_of(std::nullopt)},
        {"update_banner_download", view_of(std::nullopt, false)},
        {"update_banner_verifying", view_of(update::Verifying{})},
        {"update_banner_ready", view_of(update::Ready{})},
    };
    for (const auto& [name, view] : views) {
        const RgbaImage p = picture(view, name);
        std::size_t bright = 0;
        for (std::size_t i = 0; i + 3 < p.pixels.size(); i += 4)
            if (p.pixels[i] > 200 && p.pixels[i + 1] > 200 && p.pixels[i + 2] > 200) ++bright;
        EXPECT_GT(bright, 50u) << name << ": its text shows";
    }
}

// The Settings window's Updates row, from the same state as the banner.
TEST(UpdateRowControls, FollowTheOfferAndItsDownload) {
    // An empty `offer` means no newer version is known.
    struct Case {
        const char* name;
        std::optional<UpdateView> offer;
        Kind kind;
        std::string text, glyph;
        theme::ButtonKind look;
        BannerAction action;
    };
    // The spinner rows list a look only to fill the field; it is compared for buttons alone. The
    // last row is not replaceable, showing that the download state outweighs that flag.
    const Case cases[] = {
        {"nothing newer known", std::nullopt, Kind::Button, "Check now", "", theme::ButtonKind::Secondary,
         BannerAction::CheckNow},
        {"replaceable", view_of(std::nullopt, true), Kind::Button, "Update now", "\uE43E", theme::ButtonKind::Primary,
         BannerAction::UpdateNow},
        {"not replaceable", view_of(std::nullopt, false), Kind::Button, "Download", "\uE89E",
         theme::ButtonKind::Primary, BannerAction::Download},
        {"a failed download offers the button again", view_of(update::Failed{"x"}, true), Kind::Button, "Update now",
         "\uE43E", theme::ButtonKind::Primary, BannerAction::UpdateNow},
        {"downloading", view_of(update::Downloading{0.5f}, true), Kind::Spinner, "", "", theme::ButtonKind::Primary,
         BannerAction::None},
        {"checking the file", view_of(update::Verifying{}, true), Kind::Spinner, "", "", theme::ButtonKind::Primary,
         BannerAction::None},
        {"verified, waiting", view_of(update::Ready{}, false), Kind::Spinner, "", "", theme::ButtonKind::Primary,
         BannerAction::None},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::vector<BannerControl> controls = update_row_controls(c.offer);
        ASSERT_EQ(controls.size(), 1u) << "one control at a time";
        EXPECT_EQ(controls[0].kind, c.kind);
        EXPECT_EQ(controls[0].text, c.text);
        EXPECT_EQ(controls[0].glyph, c.glyph);
        EXPECT_TRUE(controls[0].tooltip.empty()) << "the row explains nothing on hover";
        if (c.kind == Kind::Button) {
            EXPECT_EQ(controls[0].button, c.look);
        }
        EXPECT_EQ(controls[0].action, c.action);
    }
}

}  // namespace
}  // namespace kivo::app
