#include "shell/fonts.hpp"

#include <algorithm>
#include <mutex>
#include <utility>

#include <imgui_freetype.h>

namespace kivo::shell {

namespace {

const ImWchar kGlyphRanges[] = {
    0x0020, 0x024F,  // Latin
    0x0370, 0x052F,  // Greek, Cyrillic
    0x0590, 0x05FF,  // Hebrew
    0x1E00, 0x1EFF,  // Latin extended additional
    0x2000, 0x2BFF,  // punctuation, currency, arrows, technical, shapes
    0xE000, 0xF8FF,  // private use: icon fonts
    0xFB1D, 0xFB4F,  // Hebrew presentation forms
    0xFFFD, 0xFFFD,  // replacement character
    0,
};

// The first atlas's characters: a fifth of the glyphs, and what the idle
// window's text is written in.
const ImWchar kFirstGlyphRanges[] = {
    0x0020, 0x00FF,  // Latin-1
    0x2000, 0x206F,  // general punctuation
    0xE000, 0xF8FF,  // private use: icon fonts
    0xFFFD, 0xFFFD,  // replacement character
    0,
};

// A character outside every range: its glyph stands in for whatever a font
// lacks, so that drawing one can be seen. In the first atlas it is a blank
// pixel (no window is shown with it); in a full atlas an empty box, so
// that a missing character shows as one.
constexpr ImWchar kMissingGlyph = 0xFFFE;

// The smallest scale fonts are built at (a zoom of 0.5 on a desktop of 1).
constexpr float kSmallestScale = 0.5f;

void add_stand_in(ImFontAtlas& atlas, ImFont* font, bool blank) {
    if (blank) {
        atlas.AddCustomRectFontGlyph(font, kMissingGlyph, 1, 1, font->FontSize / 2);
        return;
    }
    const int width = std::max(3, int(font->FontSize * 0.5f)), height = std::max(4, int(font->FontSize * 0.7f));
    atlas.AddCustomRectFontGlyph(font, kMissingGlyph, width, height, float(width + 2),
                                 ImVec2(1.0f, font->FontSize * 0.15f));
}

// Draws the empty box of every full font's stand-in into the atlas's
// coverage, once it is built and before its texture is made.
void paint_stand_ins(ImFontAtlas& atlas) {
    if (!atlas.TexPixelsAlpha8) return;
    for (ImFont* font : atlas.Fonts) {
        const ImFontGlyph* glyph = font->FindGlyphNoFallback(kMissingGlyph);
        if (!glyph) continue;
        const int x0 = int(glyph->U0 * float(atlas.TexWidth) + 0.5f), y0 = int(glyph->V0 * float(atlas.TexHeight) + 0.5f);
        const int x1 = int(glyph->U1 * float(atlas.TexWidth) + 0.5f), y1 = int(glyph->V1 * float(atlas.TexHeight) + 0.5f);
        if (x1 - x0 < 3 || y1 - y0 < 3) continue;  // the blank one
        for (int y = y0; y < y1; ++y)
            for (int x = x0; x < x1; ++x)
                atlas.TexPixelsAlpha8[y * atlas.TexWidth + x] =
                    (x == x0 || x == x1 - 1 || y == y0 || y == y1 - 1) ? 0xFF : 0x00;
    }
}

}  // namespace

// The pairs set aside at start-up and the atlas built of them.
struct Fonts::Aside {
    std::vector<Key> keys;
    Files files;
    Families families;
    Key default_key;
    float pixels_per_point = 1.0f;
    std::unique_ptr<ImFontAtlas> atlas;
    std::map<Key, ImFont*> built;
    std::vector<ImVec4> stand_in_boxes;
    bool claimed = false;  // a worker was given it (UI thread)
    std::atomic<bool> done{false};
    bool built_ok = false;
};

namespace {

// ImGui unpacks its built-in font through a decompressor that keeps its state
// in globals, so two atlases adding it at once (the one built aside on its
// thread and a rebuild on the UI thread) corrupt each other. Adding it is
// quick; the rest of a build runs unlocked.
ImFont* add_toolkit_font(ImFontAtlas& atlas, const ImFontConfig& config) {
    static std::mutex unpacking;
    std::lock_guard lock(unpacking);
    return atlas.AddFontDefault(&config);
}

// One ImFont for `key`: the first available font of the family's list is the
// primary one, every later one is merged into it.
ImFont* add_family_font(ImFontAtlas& atlas, const std::pair<std::string, float>& key,
                        const std::vector<std::string>& family,
                 const std::map<std::string, std::shared_ptr<const std::vector<std::uint8_t>>, std::less<>>& files,
                 float pixels_per_point, const ImWchar* ranges) {
    ImFont* font = nullptr;
    const float pixels = key.second * pixels_per_point;
    for (const auto& name : family) {
        ImFontConfig config;
        config.SizePixels = pixels;
        config.MergeMode = font != nullptr;
        config.GlyphRanges = ranges;
        ImFont* added = nullptr;
        if (name == Fonts::kToolkitFont) {
            added = add_toolkit_font(atlas, config);
        } else if (auto file = files.find(name); file != files.end()) {
            config.FontDataOwnedByAtlas = false;
            std::snprintf(config.Name, sizeof config.Name, "%s %.1f", name.c_str(), key.second);
            auto* bytes = const_cast<std::uint8_t*>(file->second->data());
            added = atlas.AddFontFromMemoryTTF(bytes, int(file->second->size()), pixels, &config, ranges);
        }
        if (!font) font = added;
    }
    if (!font) {
        // A family that names no usable font still gets text on screen.
        ImFontConfig config;
        config.SizePixels = pixels;
        font = add_toolkit_font(atlas, config);
    }
    font->Scale = 1.0f / pixels_per_point;
    return font;
}

std::vector<std::string> family_of(const std::map<std::string, std::vector<std::string>, std::less<>>& families,
                                   std::string_view name) {
    auto it = families.find(name);
    return it == families.end() ? std::vector<std::string>{} : it->second;
}

}  // namespace

Fonts::Fonts() : atlas_(std::make_unique<ImFontAtlas>()) {
    atlas_->FontBuilderIO = ImGuiFreeType::GetBuilderForFreeType();
    families_[std::string(kProportional)] = {std::string(kToolkitFont)};
    families_[std::string(kMonospace)] = {std::string(kToolkitFont)};
}

Fonts::~Fonts() = default;

void Fonts::mark_dirty() {
    if (!dirty_ && notify_) notify_();
    dirty_ = true;
}

void Fonts::add_font(std::string name, std::span<const std::uint8_t> bytes) {
    // The same file again changes nothing, so that registering twice costs no rebuild.
    if (auto it = files_.find(name); it != files_.end() && std::ranges::equal(*it->second, bytes)) return;
    files_[std::move(name)] = std::make_shared<const std::vector<std::uint8_t>>(bytes.begin(), bytes.end());
    rebuild_all_ = true;
    mark_dirty();
}

void Fonts::set_family(std::string family, std::vector<std::string> font_names) {
    if (auto it = families_.find(family); it != families_.end() && it->second == font_names) return;
    // A family no font was made of yet (a new one, typically) changes
    // nothing built: its fonts are made as they are asked for.
    const bool built = std::ranges::any_of(built_, [&](const auto& entry) { return entry.first.first == family; });
    families_[std::move(family)] = std::move(font_names);
    if (!built) return;
    rebuild_all_ = true;
    mark_dirty();
}

std::vector<std::string> Fonts::family(std::string_view family) const { return family_of(families_, family); }

void Fonts::set_pixels_per_point(float pixels_per_point) {
    pixels_per_point = std::max(pixels_per_point, 1.0f);
    if (pixels_per_point == pixels_per_point_) return;
    pixels_per_point_ = pixels_per_point;
    rebuild_all_ = true;
    mark_dirty();
}

void Fonts::set_default(std::string family, float size) {
    default_ = {std::move(family), size};
    if (!built_.contains(default_)) mark_dirty();
}

ImFont* Fonts::default_font() { return font(default_.first, default_.second); }

ImFont* Fonts::font(std::string_view family, float size) {
    Key key{std::string(family), size};
    if (auto it = built_.find(key); it != built_.end()) return it->second;
    if (aside_ && std::ranges::find(aside_->keys, key) != aside_->keys.end()) {
        waiting_for_aside_ = true;
    } else if (std::find(wanted_.begin(), wanted_.end(), key) == wanted_.end()) {
        wanted_.push_back(key);
        mark_dirty();
    }
    auto fallback = built_.find(default_);
    if (fallback != built_.end()) return fallback->second;
    return atlas_->Fonts.empty() ? nullptr : atlas_->Fonts[0];
}

void Fonts::add_to_atlas(const Key& key) {
    ImFont* font = add_family_font(*atlas_, key, family(key.first), files_, pixels_per_point_, kGlyphRanges);
    add_stand_in(*atlas_, font, false);
    built_[key] = font;
}

Result<bool> Fonts::build_if_needed() {
    if (!dirty_) return false;
    if (rebuild_all_) {
        // A font or family changed: every font is made again.
        for (const auto& [key, font] : built_)
            if (std::find(wanted_.begin(), wanted_.end(), key) == wanted_.end()) wanted_.push_back(key);
        atlas_->Clear();
        built_.clear();
        rebuild_all_ = false;
    }
    // New pairs are added to the atlas; fonts built before keep their address.
    if (!built_.contains(default_) && std::find(wanted_.begin(), wanted_.end(), default_) == wanted_.end())
        wanted_.insert(wanted_.begin(), default_);
    for (const auto& key : wanted_)
        if (!built_.contains(key)) add_to_atlas(key);
    wanted_.clear();
    dirty_ = false;
    if (!atlas_->Build()) return fail("could not build the font atlas");
    paint_stand_ins(*atlas_);
    find_missing_glyph_boxes();
    return true;
}

bool Fonts::set_aside_rebuild() {
    if (!dirty_ || built_.empty()) return false;
    if (aside_) return true;  // what is asked for meanwhile follows once it is taken
    aside_ = make_aside({});
    wanted_.clear();
    dirty_ = false;
    rebuild_all_ = false;  // the atlas aside is built whole, of the files and families as they are now
    waiting_for_aside_ = true;
    if (notify_) notify_();
    return true;
}

// An atlas to build aside of what is built and asked for, and of `also`, at
// the current scale, files and families.
std::unique_ptr<Fonts::Aside> Fonts::make_aside(const std::vector<Key>& also) const {
    auto aside = std::make_unique<Aside>();
    const auto add = [&](const Key& key) {
        if (std::ranges::find(aside->keys, key) == aside->keys.end()) aside->keys.push_back(key);
    };
    for (const auto& [key, font] : built_) add(key);
    for (const Key& key : wanted_) add(key);
    for (const Key& key : also) add(key);
    add(default_);
    aside->files = files_;
    aside->families = families_;
    aside->default_key = default_;
    aside->pixels_per_point = pixels_per_point_;
    return aside;
}

void Fonts::rescale(float pixels_per_point) {
    pixels_per_point = std::max(pixels_per_point, kSmallestScale);
    if (pixels_per_point == pixels_per_point_) return;
    pixels_per_point_ = pixels_per_point;
    if (built_.empty()) {
        // Nothing drawn yet: the first build is at the new scale anyway.
        rebuild_all_ = true;
        mark_dirty();
        return;
    }
    // One being built now is dropped when taken and built again at this scale.
    if (aside_) return;
    aside_ = make_aside({});
    if (notify_) notify_();
}

bool Fonts::claim_aside() {
    if (!aside_ || aside_->claimed) return false;
    aside_->claimed = true;
    return true;
}

Result<void> Fonts::build_first(std::span<const Pair> first) {
    auto aside = make_aside({});

    atlas_->Clear();
    built_.clear();
    wanted_.clear();
    rebuild_all_ = false;
    dirty_ = false;
    std::vector<Key> keys{default_};
    for (const Key& key : first)
        if (std::ranges::find(keys, key) == keys.end()) keys.push_back(key);
    for (const Key& key : keys) {
        ImFont* font = add_family_font(*atlas_, key, family(key.first), files_, pixels_per_point_, kFirstGlyphRanges);
        built_[key] = font;
        add_stand_in(*atlas_, font, true);
    }
    if (!atlas_->Build()) return fail("could not build the font atlas");
    first_atlas_ = true;
    find_missing_glyph_boxes();
    aside_ = std::move(aside);
    return {};
}

namespace {

// Every font draws its stand-in for a character it lacks; where that glyph
// sits in the texture (the boxes returned) tells a frame that drew one.
std::vector<ImVec4> draw_missing_as_stand_in(const std::map<std::pair<std::string, float>, ImFont*>& built) {
    std::vector<ImVec4> boxes;
    for (const auto& [key, font] : built) {
        const ImFontGlyph* stand_in = font->FindGlyphNoFallback(kMissingGlyph);
        if (!stand_in) continue;
        font->FallbackGlyph = stand_in;
        font->FallbackChar = kMissingGlyph;
        // A missing character takes the stand-in's width, not the one it replaced.
        font->FallbackAdvanceX = stand_in->AdvanceX;
        for (int c = 0; c < font->IndexLookup.Size && c < font->IndexAdvanceX.Size; ++c)
            if (font->IndexLookup[c] == ImWchar(-1)) font->IndexAdvanceX[c] = stand_in->AdvanceX;
        boxes.push_back(ImVec4(stand_in->U0, stand_in->V0, stand_in->U1, stand_in->V1));
    }
    return boxes;
}

}  // namespace

void Fonts::find_missing_glyph_boxes() { missing_glyph_boxes_ = draw_missing_as_stand_in(built_); }

bool Fonts::shows_missing_glyph(const ImDrawData& data) const {
    for (int list = 0; list < data.CmdListsCount; ++list) {
        for (const ImDrawVert& vertex : data.CmdLists[list]->VtxBuffer) {
            for (const ImVec4& box : missing_glyph_boxes_)
                if (vertex.uv.x >= box.x && vertex.uv.x <= box.z && vertex.uv.y >= box.y &&
                    vertex.uv.y <= box.w)
                    return true;
        }
    }
    return false;
}

bool Fonts::build_aside() {
    if (!aside_) return false;
    Aside& aside = *aside_;
    aside.atlas = std::make_unique<ImFontAtlas>();
    aside.atlas->FontBuilderIO = ImGuiFreeType::GetBuilderForFreeType();
    for (const Key& key : aside.keys) {
        ImFont* font = add_family_font(*aside.atlas, key, family_of(aside.families, key.first), aside.files,
                                       aside.pixels_per_point, kGlyphRanges);
        add_stand_in(*aside.atlas, font, false);
        aside.built[key] = font;
    }
    aside.built_ok = aside.atlas->Build();
    if (aside.built_ok) {
        paint_stand_ins(*aside.atlas);
        aside.stand_in_boxes = draw_missing_as_stand_in(aside.built);
    }
    aside.done.store(true, std::memory_order_release);
    return aside.built_ok;
}

bool Fonts::take_aside() {
    if (!aside_ || !aside_->done.load(std::memory_order_acquire)) return false;
    std::unique_ptr<Aside> aside = std::move(aside_);
    const bool same_fonts = aside->built_ok && !rebuild_all_ && aside->files == files_ &&
                            std::ranges::all_of(aside->keys, [&](const Key& key) {
                                return family_of(aside->families, key.first) == family_of(families_, key.first);
                            });
    // Only the scale changed meanwhile (a zoom step): the same is built
    // aside again at the new one, and the atlas in use draws until then.
    if (same_fonts && aside->pixels_per_point != pixels_per_point_) {
        aside_ = make_aside(aside->keys);
        if (notify_) notify_();
        return false;
    }
    waiting_for_aside_ = false;
    // Something changed since it was set aside (or its build failed): every
    // font is built again, with every character, on the next build.
    if (!same_fonts) {
        for (const Key& key : aside->keys)
            if (!built_.contains(key) && std::ranges::find(wanted_, key) == wanted_.end()) wanted_.push_back(key);
        rebuild_all_ = true;
        first_atlas_ = false;
        missing_glyph_boxes_.clear();
        mark_dirty();
        return false;
    }
    // Pairs built into the first atlas meanwhile join the new one next.
    for (const auto& [key, font] : built_)
        if (!aside->built.contains(key) && std::ranges::find(wanted_, key) == wanted_.end()) {
            wanted_.push_back(key);
            mark_dirty();
        }
    retired_ = std::exchange(atlas_, std::move(aside->atlas));
    built_ = std::move(aside->built);
    first_atlas_ = false;
    missing_glyph_boxes_ = std::move(aside->stand_in_boxes);
    return true;
}

}  // namespace kivo::shell
