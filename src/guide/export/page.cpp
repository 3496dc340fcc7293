/*
 * Builds a guide into one HTML page and writes it to disk. LayerPlanner turns the steps, in order,
 * into stacks of image layers; page_data writes the images and steps as JSON, and fill_template
 * puts that into the page. Both save_guide and write_page_from_copy go through build_page, the
 * first with a cache kept between saves, the second with an empty one.
 */
#include "guide/export/page.hpp"

#include <algorithm>
#include <unordered_map>

#include <fmt/format.h>

#include "core/base64.hpp"
#include "core/json/writer.hpp"
#include "core/version.hpp"
#include "guide/editable_copy.hpp"
#include "guide/export/encoding.hpp"
#include "guide/export/patches.hpp"

namespace kivo::guide::page_export {

namespace {

// Limits how far layers pile up: if step 1 is whole and the following ones all differ by patches,
// steps 2 to 13 are patched and step 14 is whole again.
constexpr std::uint32_t kMostPatchedSteps = 12;

// This table and the next two are indexed by enum value, so their order must follow the
// enumerators.
constexpr std::string_view kMarkerNames[] = {"ring", "dot", "pointer", "hand", "spotlight", "number"};
constexpr float kSizeFactors[] = {0.75f, 1.0f, 1.4f};
constexpr std::string_view kThemeNames[] = {"auto", "light", "dark"};
// Indexed by the position of the action's alternative in its variant.
constexpr std::string_view kActionKinds[] = {"click", "type", "key"};

// Shared edges count as covered: a layer at (10, 10) sized 100 × 50 covers one at (20, 20) sized
// 80 × 40, since 110 ≥ 100 and 60 ≥ 60.
bool covers(const PageLayer& b, const PageLayer& a) {
    return b.x <= a.x && b.y <= a.y && b.x + b.w >= a.x + a.w && b.y + b.h >= a.y + a.h;
}

// Drops every layer that a later one hides completely; the last always stays.
LayerList without_covered(const LayerList& layers) {
    LayerList out;
    for (std::size_t i = 0; i < layers.size(); ++i) {
        // A layer goes only if a single later one covers it; one hidden by several together is
        // kept.
        const bool hidden = std::any_of(layers.begin() + std::ptrdiff_t(i) + 1, layers.end(),
                                        [&](const PageLayer& later) { return covers(later, layers[i]); });
        if (!hidden) out.push_back(layers[i]);
    }
    return out;
}

// Walks the steps, each drawn whole or as the previous step plus patches.
class LayerPlanner {
public:
    // The cache is held by reference and must outlive the planner.
    LayerPlanner(ExportCache& cache, std::optional<std::uint8_t> jpeg) : cache_(cache), jpeg_(jpeg) {}

    // Call once per step in page order. The state moves on only after success, and the shot's
    // address is kept, so the guide must stay in place while planning.
    Result<LayerList> next(const Shot& shot) {
        auto layers = plan(shot);
        if (layers) {
            previous_ = *layers;
            previous_shot_ = &shot;
        }
        return layers;
    }

private:
    Result<LayerList> plan(const Shot& shot) {
        if (!previous_shot_) return whole(shot);
        // An unchanged picture reuses the layers as they are and does not count as a patched step.
        if (shot.hash == previous_shot_->hash) return previous_;
        // Patches are placed in the picture's own pixels, so they only make sense between pictures
        // of equal size.
        if (shot.width != previous_shot_->width || shot.height != previous_shot_->height ||
            patched_ >= kMostPatchedSteps)
            return whole(shot);
        auto patches = patches_for(*previous_shot_, shot);
        if (!patches) return fail(std::move(patches.error()));
        // A null list is a valid answer, also from the cache: the second picture is to be drawn
        // whole.
        if (!*patches) return whole(shot);
        // Later layers lie on top. From [A], patch p gives [A, p]; if the next patch q covers p,
        // the result is [A, q].
        LayerList layers = previous_;
        layers.insert(layers.end(), (*patches)->begin(), (*patches)->end());
        ++patched_;
        return without_covered(layers);
    }

    Result<LayerList> whole(const Shot& shot) {
        auto encoded = encode_layer(cache_, shot, decoded_, jpeg_);
        if (!encoded) return fail(std::move(encoded.error()));
        patched_ = 0;
        return LayerList{{*encoded, 0, 0, shot.width, shot.height}};
    }

    Result<PatchesRef> patches_for(const Shot& before, const Shot& after) {
        // The order matters: the patches from one picture to another are not those for the way
        // back.
        const auto key = std::pair(before.hash, after.hash);
        {
            std::lock_guard lock(cache_.cells_mutex);
            if (auto it = cache_.cells.find(key); it != cache_.cells.end()) return it->second;
        }
        auto first = ExportCache::decoded(decoded_, before);
        if (!first) return fail(std::move(first.error()));
        auto second = ExportCache::decoded(decoded_, after);
        if (!second) return fail(std::move(second.error()));
        auto patches = changed_patches(**first, **second, jpeg_);
        // An error is returned without being stored, so a later build tries the pair again.
        if (!patches) return patches;
        std::lock_guard lock(cache_.cells_mutex);
        cache_.cells.insert_or_assign(key, *patches);
        return patches;
    }

    ExportCache& cache_;
    std::optional<std::uint8_t> jpeg_;
    DecodedList decoded_;
    LayerList previous_;
    // Null until the first step is planned, which is why that step is drawn whole.
    const Shot* previous_shot_ = nullptr;
    std::uint32_t patched_ = 0;
};

void write_style(json::Writer& w, const Style& style) {
    w.begin_object();
    w.key("marker");
    w.string(kMarkerNames[static_cast<std::size_t>(style.marker)]);
    w.key("color");
    // Two digits per channel, zero padded: 255, 94, 98 becomes #ff5e62, and 11 becomes 0b.
    w.string(fmt::format("#{:02x}{:02x}{:02x}", style.color[0], style.color[1], style.color[2]));
    w.key("size");
    w.f32(kSizeFactors[static_cast<std::size_t>(style.size)]);
    w.key("seconds");
    w.f32(style.seconds);
    w.key("autoplay");
    w.boolean(style.autoplay);
    w.key("loop");
    w.boolean(style.loop);
    w.key("theme");
    w.string(kThemeNames[static_cast<std::size_t>(style.theme)]);
    w.key("branding");
    w.boolean(style.branding);
    w.end_object();
}

void write_step(json::Writer& w, const GuideStep& step, const LayerList& layers,
                const std::unordered_map<const EncodedImage*, std::size_t>& index) {
    w.begin_object();
    w.key("w");
    w.u64(step.shot->width);
    w.key("h");
    w.u64(step.shot->height);
    w.key("layers");
    w.begin_array();
    for (const PageLayer& layer : layers) {
        w.begin_array();
        // A layer is five numbers: image index, x, y, width and height. The lookup throws for an
        // image that page_data did not number.
        for (std::uint64_t v : {std::uint64_t(index.at(layer.image.get())), std::uint64_t(layer.x),
                                std::uint64_t(layer.y), std::uint64_t(layer.w), std::uint64_t(layer.h)})
            w.u64(v);
        w.end_array();
    }
    w.end_array();
    w.key("title");
    w.string(step.title);
    w.key("note");
    w.string(step.note);
    w.key("kind");
    w.string(kActionKinds[step.action.v.index()]);
    w.key("marker");
    // A hidden marker is written as null, just like a missing one.
    if (step.marker && !step.marker_hidden) {
        w.begin_array();
        w.f32((*step.marker)[0]);
        w.f32((*step.marker)[1]);
        w.end_array();
    } else {
        w.null();
    }
    w.end_object();
}

// No text of the guide may close the script element that holds the block.
std::string script_safe(std::string_view block) {
    std::string out;
    out.reserve(block.size());
    for (char c : block) {
        // In JSON this character occurs only inside strings, where the escape reads back as the
        // same character, so the data keeps its meaning.
        if (c == '<') out += "\\u003c";
        else out += c;
    }
    return out;
}

std::string page_data(const GuideDoc& doc, const std::vector<LayerList>& layers) {
    std::vector<const EncodedImage*> images;
    // Images are numbered by first use and told apart by address, so a picture that many steps
    // share through the planner or the cache is written once.
    std::unordered_map<const EncodedImage*, std::size_t> index;
    for (const LayerList& list : layers)
        for (const PageLayer& layer : list)
            if (index.emplace(layer.image.get(), images.size()).second) images.push_back(layer.image.get());

    std::string out;
    json::Writer w(out, json::Layout::Compact);
    w.begin_object();
    w.key("title");
    w.string(doc.title);
    w.key("style");
    write_style(w, doc.style);
    w.key("images");
    w.begin_array();
    for (const EncodedImage* image : images)
        w.string(fmt::format("data:{};base64,{}", image->media_type, base64::encode(image->bytes)));
    w.end_array();
    w.key("steps");
    w.begin_array();
    // Expects one layer list per step, in the same order.
    for (std::size_t i = 0; i < doc.steps.size(); ++i) write_step(w, doc.steps[i], layers[i], index);
    w.end_array();
    w.end_object();
    return script_safe(out);
}

bool blank(std::string_view text) {
    // Matches the space and the range from tab to carriage return; empty text counts as blank too.
    return std::all_of(text.begin(), text.end(), [](char c) { return c == ' ' || (c >= '\t' && c <= '\r'); });
}

}  // namespace

std::string html_escape(std::string_view text) {
    std::string out;
    out.reserve(text.size());
    // A single pass over the input, so the ampersands that the escapes bring in are not escaped
    // again.
    for (char c : text) {
        switch (c) {
            case '&': out += "&amp;"; break;
            case '<': out += "&lt;"; break;
            case '>': out += "&gt;"; break;
            case '"': out += "&quot;"; break;
            default: out += c;
        }
    }
    return out;
}

std::string fill_template(std::string_view page, std::string_view title_html, std::string_view site_html,
                          std::string_view data) {
    std::string out;
    out.reserve(page.size() + title_html.size() + site_html.size() + data.size());
    const std::pair<std::string_view, std::string_view> slots[] = {
        {"{{TITLE}}", title_html}, {"{{SITE}}", site_html}, {"{{DATA}}", data}};
    // Each search starts after the previous slot, so the template must hold the slots in this
    // order. Inserted values are not searched, so a title that reads like a slot stays text. An
    // absent slot is skipped.
    for (const auto& [slot, value] : slots) {
        const std::size_t at = page.find(slot);
        if (at == page.npos) continue;
        out += page.substr(0, at);
        out += value;
        page.remove_prefix(at + slot.size());
    }
    out += page;
    return out;
}

Result<std::string> build_page(const GuideDoc& doc, ExportCache& cache, const SaveProgress& progress) {
    if (doc.steps.empty()) return fail("the guide has no steps");
    // Must come before planning: entries made under another quality would otherwise be found by
    // hash and reused.
    cache.use_quality(doc.style.quality);
    LayerPlanner planner(cache, jpeg_quality(doc.style.quality));
    std::vector<LayerList> layers;
    layers.reserve(doc.steps.size());
    for (const GuideStep& step : doc.steps) {
        auto list = planner.next(*step.shot);
        if (!list) return fail(std::move(list.error()));
        layers.push_back(std::move(*list));
        // Asked after each planned step with the steps done and the total; an error from it ends
        // the build.
        if (auto go_on = keep_saving(progress, layers.size(), doc.steps.size()); !go_on)
            return fail(std::move(go_on.error()));
    }
    // Only the page's title slot gets the fallback; the data block keeps the guide's title as it
    // is.
    const std::string title = blank(doc.title) ? "Guide" : doc.title;
    // The data is not HTML-escaped, since script content is read without decoding entities;
    // script_safe has already prepared it.
    return fill_template(page_template(), html_escape(title), html_escape(kSiteAddress), page_data(doc, layers));
}

Result<std::uint64_t> save_guide(const std::filesystem::path& page, const GuideDoc& doc, ExportCache& cache,
                                 const SaveProgress& progress) {
    // The copy is written first, so if that fails the page on disk is left as it was.
    if (auto copy = write_editable_copy(page, doc, progress); !copy) return fail(std::move(copy.error()));
    auto html = build_page(doc, cache, progress);
    if (!html) return fail(std::move(html.error()));
    if (auto written = write_file_atomically(page, *html); !written) return fail(std::move(written.error()));
    // Pruned only after the page is written; a failed save keeps its finished encodings for the
    // next try.
    cache.prune(doc.steps);
    return html->size();
}

Result<std::uint64_t> write_page_from_copy(const std::filesystem::path& page) {
    auto doc = read_editable_copy(page);
    if (!doc) return fail(std::move(doc.error()));
    ExportCache cache;
    auto html = build_page(*doc, cache);
    if (!html) return fail(std::move(html.error()));
    if (auto written = write_file_atomically(page, *html); !written) return fail(std::move(written.error()));
    return html->size();
}

}  // namespace kivo::guide::page_export
