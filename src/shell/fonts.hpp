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
// family fonts were made of changes (changing one rebuilds every font; a new
// family rebuilds nothing); look fonts up every frame rather than keeping them.
//
// Sizes are in points. The atlas holds each font at its size times the
// screen's pixels per point, so text stays crisp on a scaled desktop, and the
// font's scale brings it back to its size in points for layout.
//
// Characters looked at in every font: Latin, Greek, Cyrillic, Hebrew,
// punctuation, arrows and technical symbols (U+2000..U+2BFF), the private use
// area (icon fonts) and U+FFFD.

#include <atomic>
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
    // A change of scale while the fonts are in use (the interface zoom, at
    // least 0.5): every font is built again at the new scale aside, on a
    // worker (see build_aside()), and the atlas in use draws until then.
    void rescale(float pixels_per_point);
    float pixels_per_point() const { return pixels_per_point_; }

    // The font every window starts its frames with.
    void set_default(std::string family, float size);
    ImFont* default_font();

    // The font for `family` at `size` points (see above). Never null once built.
    ImFont* font(std::string_view family, float size);

    // Something was asked for that the atlas does not hold yet: text drawn
    // since then used a stand-in font.
    bool pending() const { return dirty_ || waiting_for_aside_; }
    // A rebuild is due (build_if_needed() would build).
    bool rebuild_due() const { return dirty_; }
    // The (family, size) pairs asked for and not built yet.
    std::vector<std::pair<std::string, float>> waiting() const { return wanted_; }

    // Start-up in two steps, so that the first frame waits only for what it
    // draws. build_first() builds an atlas of the `first` pairs (and the
    // default font) with the Latin-1 characters, punctuation and icons
    // alone, and sets aside every pair asked for so far; build_aside() builds
    // all of those with every character into an atlas of its own, on any
    // thread and while the first atlas is in use; take_aside() puts it in use
    // between frames. Until then a pair set aside is drawn with a stand-in:
    // pending() holds, but no rebuild is asked for.
    using Pair = std::pair<std::string, float>;
    Result<void> build_first(std::span<const Pair> first);
    // Once after build_first(); false when there is nothing set aside or its build failed.
    bool build_aside();
    // Takes the atlas built aside once it is done: true when the atlas
    // changed (its texture must be uploaded and every window pointed at it).
    // When something changed since it was set aside, it is dropped and its
    // pairs are built again by build_if_needed(). The atlas it replaces is
    // kept for take_retired().
    bool take_aside();
    // The atlas the last take_aside() replaced, for the caller to let go of
    // off the UI thread (its memory takes a while to give back); none after.
    std::unique_ptr<ImFontAtlas> take_retired() { return std::move(retired_); }
    bool has_aside() const { return aside_ != nullptr; }
    // True once for an atlas set aside: the caller builds it (build_aside()).
    bool claim_aside();
    // Whether draw data shows a character its font lacks. Over the first
    // atlas such a frame is not shown in a new window (the rest is on its
    // way); over a full atlas the character is missing from every font and
    // is drawn as an empty box.
    bool shows_missing_glyph(const ImDrawData& data) const;
    // The atlas in use is the first, reduced one.
    bool reduced() const { return first_atlas_; }

    // Wakes the frame loop when a new pair was asked for (set by the shell).
    void on_change(std::function<void()> notify) { notify_ = std::move(notify); }

    // For the shell: rebuilds the atlas when something changed. Returns
    // whether it did (the atlas texture must then be uploaded again).
    Result<bool> build_if_needed();
    // For the shell, between frames: a rebuild due while fonts are in use is
    // set aside instead, to be built on a worker (build_aside()) while the
    // atlas in use draws, with stand-ins for what it lacks; true when the
    // rebuild is aside (or waits for the one aside now). False when there
    // is nothing to rebuild or nothing built yet (build_if_needed() then).
    bool set_aside_rebuild();
    ImFontAtlas* atlas() { return atlas_.get(); }

private:
    using Key = Pair;
    using Files = std::map<std::string, std::shared_ptr<const std::vector<std::uint8_t>>, std::less<>>;
    using Families = std::map<std::string, std::vector<std::string>, std::less<>>;
    struct Aside;

    void add_to_atlas(const Key& key);
    std::unique_ptr<Aside> make_aside(const std::vector<Key>& also) const;
    void mark_dirty();
    void find_missing_glyph_boxes();

    std::unique_ptr<ImFontAtlas> atlas_;
    std::unique_ptr<ImFontAtlas> retired_;
    // Shared with an atlas built aside, whose fonts read them when rebuilt.
    Files files_;
    Families families_;
    std::unique_ptr<Aside> aside_;
    bool waiting_for_aside_ = false;
    bool first_atlas_ = false;  // the one build_first() made is in use
    std::vector<ImVec4> missing_glyph_boxes_;  // UV boxes of the stand-in glyphs of the atlas in use
    std::map<Key, ImFont*> built_;
    std::vector<Key> wanted_;
    Key default_{std::string(kProportional), kDefaultSize};
    bool dirty_ = true;
    bool rebuild_all_ = false;
    float pixels_per_point_ = 1.0f;
    std::function<void()> notify_;
};

}  // namespace kivo::shell
