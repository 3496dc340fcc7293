#include "shell/fonts.hpp"

#include <algorithm>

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
    if (auto it = files_.find(name); it != files_.end() && std::ranges::equal(it->second, bytes)) return;
    files_[std::move(name)] = std::vector<std::uint8_t>(bytes.begin(), bytes.end());
    rebuild_all_ = true;
    mark_dirty();
}

void Fonts::set_family(std::string family, std::vector<std::string> font_names) {
    if (auto it = families_.find(family); it != families_.end() && it->second == font_names) return;
    families_[std::move(family)] = std::move(font_names);
    rebuild_all_ = true;
    mark_dirty();
}

std::vector<std::string> Fonts::family(std::string_view family) const {
    auto it = families_.find(family);
    return it == families_.end() ? std::vector<std::string>{} : it->second;
}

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
    if (std::find(wanted_.begin(), wanted_.end(), key) == wanted_.end()) {
        wanted_.push_back(key);
        mark_dirty();
    }
    auto fallback = built_.find(default_);
    if (fallback != built_.end()) return fallback->second;
    return atlas_->Fonts.empty() ? nullptr : atlas_->Fonts[0];
}

// One ImFont per (family, size): the first available font of the list is the
// primary one, every later one is merged into it.
void Fonts::add_to_atlas(const Key& key) {
    ImFont* font = nullptr;
    const float pixels = key.second * pixels_per_point_;
    for (const auto& name : family(key.first)) {
        ImFontConfig config;
        config.SizePixels = pixels;
        config.MergeMode = font != nullptr;
        config.GlyphRanges = kGlyphRanges;
        ImFont* added = nullptr;
        if (name == kToolkitFont) {
            added = atlas_->AddFontDefault(&config);
        } else if (auto file = files_.find(name); file != files_.end()) {
            config.FontDataOwnedByAtlas = false;
            std::snprintf(config.Name, sizeof config.Name, "%s %.1f", name.c_str(), key.second);
            added = atlas_->AddFontFromMemoryTTF(file->second.data(), int(file->second.size()), pixels,
                                                 &config, kGlyphRanges);
        }
        if (!font) font = added;
    }
    if (!font) {
        // A family that names no usable font still gets text on screen.
        ImFontConfig config;
        config.SizePixels = pixels;
        font = atlas_->AddFontDefault(&config);
    }
    font->Scale = 1.0f / pixels_per_point_;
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
    return true;
}

}  // namespace kivo::shell
