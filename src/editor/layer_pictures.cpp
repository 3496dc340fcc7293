/*
 * Makes display-sized copies of the pictures that marks place and holds them in one process-wide,
 * mutex-guarded list until they are collected. make_layer_pictures finds the largest extent each
 * picture is shown at, has layer_pixels shrink it, and stores the result. take_layer_picture later
 * moves that result out, matching by picture identity, so a second call finds nothing unless more
 * pixels were made. Each access first prunes entries whose picture has died.
 */
#include "editor/layer_pictures.hpp"

#include <algorithm>
#include <cmath>
#include <mutex>

#include "editor/texture_bands.hpp"
#include "resize/resize.hpp"

namespace kivo::editor {

namespace {

struct Kept {
    // Weak, so a waiting copy does not keep its full-size source alive.
    std::weak_ptr<const RgbaImage> of;
    RgbaImage pixels;
};

// Those of a picture gone are let go whenever the list is touched.
struct KeptPictures {
    std::mutex mutex;
    std::vector<Kept> kept;

    void prune() {
        std::erase_if(kept, [](const Kept& k) { return k.of.expired(); });
    }
};

KeptPictures& kept_pictures() {
    // Never destroyed, so a thread still running at exit can use the list.
    static KeptPictures* const kept = new KeptPictures;
    return *kept;
}

std::uint32_t whole_side(float v) {
    // NaN and infinity fall back to the side limit, since converting them to an integer is
    // undefined; 100.2 becomes 101 and 0 becomes 1.
    return std::isfinite(v) ? std::uint32_t(std::clamp(std::ceil(v), 1.0f, float(kLayerPictureSide))) : kLayerPictureSide;
}

}  // namespace

RgbaImage layer_pixels(const RgbaImage& picture, float width, float height) {
    if (picture.width == 0 || picture.height == 0) return {};
    resize::Size size = resize::fit_within(picture.width, picture.height, {whole_side(width), whole_side(height)});
    if (std::uint64_t(size.width) * size.height > kLayerPicturePixels) {
        // Scaling both sides by the root of the ratio keeps the proportions: 8192 x 8192 shrinks
        // by 0.703125 to 5760 x 5760, exactly the limit.
        const double shrink = std::sqrt(double(kLayerPicturePixels) / (double(size.width) * size.height));
        size = {std::max(1u, std::uint32_t(size.width * shrink)), std::max(1u, std::uint32_t(size.height * shrink))};
    }
    if (size.width == picture.width && size.height == picture.height)
        return to_color_image(picture, 0, 0, picture.width, picture.height);
    // Shrunk first, then the small copy takes the texture form in place.
    RgbaImage shrunk = resize::resize_frame(picture, size.width, size.height);
    for (std::size_t i = 0; i < shrunk.pixels.size(); i += 4)
        if (shrunk.pixels[i + 3] == 0) shrunk.pixels[i] = shrunk.pixels[i + 1] = shrunk.pixels[i + 2] = 0;
    return shrunk;
}

void make_layer_pictures(const std::vector<model::Annotation>& marks) {
    struct Shown {
        model::SharedImage picture;
        float width = 0, height = 0;
    };
    std::vector<Shown> shown;
    for (const model::Annotation& a : marks) {
        const auto* im = a.kind.get<model::Kind::Image>();
        if (!im || !im->img) continue;
        auto found = std::ranges::find(shown, im->img, &Shown::picture);
        if (found == shown.end()) found = shown.insert(shown.end(), {im->img});
        // Sides grow separately: marks of 300 x 200 and 100 x 400 ask for 300 x 400.
        found->width = std::max(found->width, std::abs(im->w));
        found->height = std::max(found->height, std::abs(im->h));
    }
    for (const Shown& s : shown) {
        // Resized before locking, so other threads wait only for the list update.
        RgbaImage pixels = layer_pixels(*s.picture, s.width, s.height);
        KeptPictures& k = kept_pictures();
        std::lock_guard lock(k.mutex);
        k.prune();
        k.kept.push_back({s.picture, std::move(pixels)});
    }
}

std::optional<RgbaImage> take_layer_picture(const std::shared_ptr<const RgbaImage>& picture) {
    KeptPictures& k = kept_pictures();
    std::lock_guard lock(k.mutex);
    k.prune();
    const auto found = std::ranges::find_if(k.kept, [&](const Kept& kept) { return kept.of.lock() == picture; });
    if (found == k.kept.end()) return std::nullopt;
    RgbaImage pixels = std::move(found->pixels);
    k.kept.erase(found);
    return pixels;
}

std::size_t kept_layer_pictures() {
    KeptPictures& k = kept_pictures();
    std::lock_guard lock(k.mutex);
    k.prune();
    return k.kept.size();
}

}  // namespace kivo::editor
