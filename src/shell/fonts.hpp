#pragma once
// Fonts and font families for every window of the shell (one shared atlas).
//
// Register the font files once, then set families as ordered fallback lists:
//
//   auto& fonts = gui.fonts();
//   fonts.add_font("ubuntu", ubuntu_bytes);
//   fonts.add_font("icons", icon_bytes);
//   fonts.set_family(Fonts::kProportional, {"ubuntu", "icons", Fonts::kToolkitFont});
//   fonts.set_default(Fonts::kProportional, 14.0f);
//
// A character missing from a family's first font is drawn from the next font
// in the list that has it (ImGui's merge mode: the first font that holds
// a glyph wins). `font(family, size)` gives the font to push for text of that
// family and size in points; a pair asked for the first time is added to the
// atlas before the next frame (a repaint is requested) and the default font
// stands in until then. A font pointer stays good while no font file or
// family changes (changing one rebuilds every font); look fonts up every
// frame rather than keeping them.
//
// Sizes are in points. The atlas holds each font at its size times the
// screen's pixels per point, so text stays crisp on a scaled desktop, and the
// font's scale brings it back to its size in points for layout.
//
// Characters looked at in every font: Latin, Greek, Cyrillic, Hebrew,
// punctuation, arrows and technical symbols (U+2000..U+2BFF), the private use
// area (icon fonts) and U+FFFD.

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include <imgui.h>

#include "core/error.hpp"

namespace kivo::shell {

class Fonts {
public:
    // The families every shell starts with; both hold ImGui's own font.
    static constexpr std::string_view kProportional = "proportional";
    static constexpr std::string_view kMonospace = "monospace";
    // The name under which ImGui's built-in font can be listed in a family.
    static constexpr std::string_view kToolkitFont = "toolkit-default";
    static constexpr float kDefaultSize = 13.0f;

    Fonts();
    ~Fonts();
    Fonts(const Fonts&) = delete;
    Fonts& operator=(const Fonts&) = delete;

    // Registers a whole font file (TTF/OTF) under `name`; the bytes are copied.
    // A second registration under the same name replaces the first; the same
    // bytes again change nothing (and so do the same families again).
    void add_font(std::string name, std::span<const std::uint8_t> bytes);
    // Sets (or replaces) a family; unknown font names are skipped when building.
    void set_family(std::string family, std::vector<std::string> font_names);
    // The family's list; empty when there is no such family.
    std::vector<std::string> family(std::string_view family) const;

    // The screen's pixels per point (at least 1); a change rebuilds every font.
    void set_pixels_per_point(float pixels_per_point);
    float pixels_per_point() const { return pixels_per_point_; }

    // The font every window starts its frames with.
    void set_default(std::string family, float size);
    ImFont* default_font();

    // The font for `family` at `size` points (see above). Never null once built.
    ImFont* font(std::string_view family, float size);

    // Something was asked for that the atlas does not hold yet: text drawn
    // since then used a stand-in font.
    bool pending() const { return dirty_; }
    // The (family, size) pairs asked for and not built yet.
    std::vector<std::pair<std::string, float>> waiting() const { return wanted_; }

    // Wakes the frame loop when a new pair was asked for (set by the shell).
    void on_change(std::function<void()> notify) { notify_ = std::move(notify); }

    // For the shell: rebuilds the atlas when something changed. Returns
    // whether it did (the atlas texture must then be uploaded again).
    Result<bool> build_if_needed();
    ImFontAtlas* atlas() { return atlas_.get(); }

private:
    using Key = std::pair<std::string, float>;

    void add_to_atlas(const Key& key);
    void mark_dirty();

    std::unique_ptr<ImFontAtlas> atlas_;
    std::map<std::string, std::vector<std::uint8_t>, std::less<>> files_;
    std::map<std::string, std::vector<std::string>, std::less<>> families_;
    std::map<Key, ImFont*> built_;
    std::vector<Key> wanted_;
    Key default_{std::string(kProportional), kDefaultSize};
    bool dirty_ = true;
    bool rebuild_all_ = false;
    float pixels_per_point_ = 1.0f;
    std::function<void()> notify_;
};

}  // namespace kivo::shell
