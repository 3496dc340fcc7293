// This folder holds the update banner and the Settings window's update controls: their state, texts and drawing.

#include "update_banner.hpp"

#include <algorithm>

#include <fmt/format.h>

#include "core/utf8.hpp"
#include "core/version.hpp"

namespace kivo::app {

namespace {

// Icons are characters of the icon font, so a button carries its icon as UTF-8 text.
std::string glyph(char32_t code_point) {
    std::string text;
    append_utf8(text, code_point);
    return text;
}

BannerControl button(std::string text, std::string glyph_text, theme::ButtonKind kind, BannerAction action,
                     std::string tooltip = {}) {
    BannerControl c;
    c.kind = BannerControl::Kind::Button;
    c.text = std::move(text);
    c.glyph = std::move(glyph_text);
    c.tooltip = std::move(tooltip);
    c.button = kind;
    c.action = action;
    return c;
}

BannerControl plain(BannerControl::Kind kind, std::string text = {}, float fill = 0) {
    BannerControl c;
    c.kind = kind;
    c.text = std::move(text);
    c.fill = fill;
    return c;
}

// Shared by the progress text and the bar's fill, so the two can't disagree: 1.5 reads as 100%
// beside a full bar.
float held_to_one(float fraction) { return std::clamp(fraction, 0.0f, 1.0f); }

// "Update now" where the program file can be replaced, else "Download".
BannerControl install_button(bool in_place, std::string update_tooltip) {
    // The tooltip goes only with the button that installs; "Download" leaves it out, since its
    // words promise an install and a restart.
    if (in_place)
        return button("Update now", glyph(U'\uE43E'), theme::ButtonKind::Primary, BannerAction::UpdateNow,
                      std::move(update_tooltip));
    return button("Download", glyph(U'\uE89E'), theme::ButtonKind::Primary, BannerAction::Download);
}

}  // namespace

// The version texts are compared exactly, so putting off "0.5.0" hides the banner only while that
// is the latest version; a later "0.5.1" shows it again.
bool banner_shown(const std::optional<update::Latest>& latest, const std::optional<std::string>& dismissed) {
    return latest && (!dismissed || *dismissed != latest->version);
}

std::string banner_headline(const update::Latest& latest) { return fmt::format("Kivo {} is available", latest.version); }

std::string banner_detail(const update::Latest& latest) {
    const std::string running = fmt::format("You have {}.", kVersion);
    // Without a title the sentence stands alone, so the line doesn't begin with a stray space.
    return latest.title.empty() ? running : fmt::format("{} {}", latest.title, running);
}

std::string download_progress_text(float fraction) {
    // A fraction past the end (a file growing beyond its announced size) reads as done, not "150%".
    return fmt::format("Downloading… {:.0f}%", held_to_one(fraction) * 100.0f);
}

// Tests the states in turn. What is neither Downloading, Verifying nor Ready falls through to the
// two buttons, a Failed state included, so the user can ask again.
std::vector<BannerControl> banner_controls(const UpdateView& view) {
    // No download counts as Idle, so a single chain of tests covers both.
    const update::DownloadState state = view.download.value_or(update::Idle{});
    if (const auto* downloading = std::get_if<update::Downloading>(&state))
        return {plain(BannerControl::Kind::Progress, download_progress_text(downloading->fraction),
                      held_to_one(downloading->fraction))};
    // The list runs from the right edge, so the spinner stands at the far right with its label to
    // the left of it.
    if (std::holds_alternative<update::Verifying>(state))
        return {plain(BannerControl::Kind::Spinner), plain(BannerControl::Kind::Label, "Checking it…")};
    // A verified file waits for the capture under way to end.
    if (std::holds_alternative<update::Ready>(state))
        return {plain(BannerControl::Kind::Spinner),
                plain(BannerControl::Kind::Label, "Restarting when the capture is done…")};
    // "Not now" comes first and so takes the right edge, with the install button to its left.
    return {button("Not now", "", theme::ButtonKind::Ghost, BannerAction::NotNow),
            install_button(view.in_place, "Kivo saves your work, installs the new version and restarts")};
}

std::vector<BannerControl> update_row_controls(const std::optional<UpdateView>& offer) {
    if (!offer) return {button("Check now", "", theme::ButtonKind::Secondary, BannerAction::CheckNow)};
    const update::DownloadState state = offer->download.value_or(update::Idle{});
    // A Ready file still shows the spinner here, because its install is yet to come. Failed is
    // grouped with Idle so that the row offers the install button again.
    if (!std::holds_alternative<update::Idle>(state) && !std::holds_alternative<update::Failed>(state))
        return {plain(BannerControl::Kind::Spinner)};
    return {install_button(offer->in_place, {})};
}

}  // namespace kivo::app
