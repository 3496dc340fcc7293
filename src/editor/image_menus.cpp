/*
 * Resizes and rotates the picture together with its marks, and exports the result to a file. A
 * resize or rotation is a PictureChange in two halves: work makes the new pixels from the old
 * picture alone, and land then pushes the undo step, installs those pixels and moves the marks to
 * match. change_now runs both halves in turn. Export renders and encodes the picture with its
 * marks before anything is written.
 */
#include "editor/image_menus.hpp"

#include <cmath>
#include <cstring>
#include <limits>
#include <numbers>

#include "core/atomic_file.hpp"
#include "core/bands.hpp"
#include "editor/model/geometry.hpp"
#include "editor/option_rows.hpp"
#include "editor/render/effects.hpp"
#include "editor/render/render_picture.hpp"
#include "editor/save.hpp"
#include "resize/lanczos.hpp"

namespace kivo::editor {

using model::Kind;

namespace {

std::uint32_t saturate(float v) {
    const float r = std::round(v);
    // Written as a negation so that not-a-number also gives 0.
    if (!(r > 0)) return 0;
    // As a float this limit is 4294967296, one more than the integer can hold, so it must be
    // caught before the conversion.
    if (r >= 4294967295.0f) return std::numeric_limits<std::uint32_t>::max();
    return std::uint32_t(r);
}

// Calls `map` on every point that places a mark. Text, Stamp and Image are
// placed by their centre instead when `by_centre` is set.
template <typename Map>
void map_points(Annotation& a, Map&& map) {
    // The kind is told by its members at compile time: two end points, a list of points, a fill's
    // seed and area, or else a single pos. A new kind with none of these does not compile.
    std::visit(
        [&](auto& k) {
            using K = std::decay_t<decltype(k)>;
            if constexpr (requires { k.a; k.b; }) {
                k.a = map(k.a);
                k.b = map(k.b);
            } else if constexpr (requires { k.pts; }) {
                for (P& p : k.pts.edit()) p = map(p);
            } else if constexpr (std::is_same_v<K, Kind::Fill>) {
                k.seed = map(k.seed);
                k.area = {map(k.area[0]), map(k.area[1])};
            } else {
                k.pos = map(k.pos);
            }
        },
        a.kind.v);
}

bool turns_by_angle(const Annotation& a) {
    const auto tag = a.kind.tag();
    return tag == Kind::Tag::Text || tag == Kind::Tag::Stamp || tag == Kind::Tag::Image;
}

// Written row by row of the new picture, so that bands of its rows can run
// on their own threads: clockwise the new pixel (X, Y) is the old (Y, h - 1 - X),
// counter-clockwise the old (w - 1 - Y, X).
RgbaImage turn_pixels(const RgbaImage& old, bool clockwise) {
    const std::uint32_t w = old.width, h = old.height;
    // The sides swap: the new picture is h wide and w high.
    RgbaImage out = RgbaImage::filled(h, w);
    for_row_bands(h, w, [&](std::uint32_t y0, std::uint32_t y1) {
        for (std::uint32_t y = y0; y < y1; ++y) {
            std::uint8_t* to = out.at(0, y);
            for (std::uint32_t x = 0; x < h; ++x, to += 4)
                std::memcpy(to, clockwise ? old.at(y, h - 1 - x) : old.at(w - 1 - y, x), 4);
        }
    });
    return out;
}

}  // namespace

// A side that rounds to 0 becomes 1, while the limits are checked on the rounded sizes. Sides of
// 101 at factor 0.5 give 50.5, rounded to 51.
ResizeSize resize_size(std::uint32_t w, std::uint32_t h, float factor) {
    const std::uint32_t nw = saturate(float(w) * factor), nh = saturate(float(h) * factor);
    return {std::max(nw, 1u), std::max(nh, 1u), nw <= kMaxCanvasWidth && nh <= kMaxCanvasHeight};
}

std::optional<PictureChange> resize_change(const Editor& e, float f) {
    const std::uint32_t w = e.picture->width, h = e.picture->height;
    const ResizeSize size = resize_size(w, h, f);
    if (!size.allowed) return std::nullopt;
    PictureChange change;
    change.progress = "Resizing…";
    change.work = [size](const RgbaImage& old) { return resize::resize_lanczos3(old, size.w, size.h); };
    // The old size is captured along with the new one, because the editor's picture has already
    // been replaced when the scales are worked out. The undo step comes before that, so it keeps
    // the old picture and unscaled marks.
    change.land = [w, h, f, size](Editor& e, RgbaImage resized) -> std::optional<Notice> {
        e.push_undo();
        e.install_picture(std::move(resized));
        // Marks stay on their content: places follow the picture's rounded size
        // per axis, thicknesses and sizes the row's factor.
        const float sx = float(size.w) / float(w), sy = float(size.h) / float(h);
        const auto scale = [&](P p) { return P{p.x * sx, p.y * sy}; };
        const std::uint32_t old_k = render::picture_scale(w, h), new_k = render::picture_scale(size.w, size.h);
        for (Annotation& a : e.annotations) {
            a.width *= f;
            map_points(a, scale);
            if (auto* t = a.kind.get<Kind::Text>()) t->size *= f;
            if (auto* s = a.kind.get<Kind::Step>()) s->radius *= f;
            if (auto* s = a.kind.get<Kind::Stamp>()) s->size *= f;
            if (auto* b = a.kind.get<Kind::Blur>()) b->strength = render::resized_strength(b->strength, f, old_k, new_k);
            // A pasted picture follows the axis scales, as places do, so that both its edges stay
            // on their content.
            if (auto* i = a.kind.get<Kind::Image>()) {
                i->w *= sx;
                i->h *= sy;
            }
        }
        e.fit = true;
        e.effects_stale = true;
        return Notice::done("Resized to " + std::to_string(size.w) + " × " + std::to_string(size.h) + " px");
    };
    return change;
}

// The new pixels are finished before land starts, since they are its argument, so work still reads
// the old picture.
std::optional<Notice> change_now(Editor& e, const PictureChange& change) { return change.land(e, change.work(*e.picture)); }

std::optional<Notice> resize_image(Editor& e, float f) {
    const auto change = resize_change(e, f);
    if (!change) return std::nullopt;
    return change_now(e, *change);
}

PictureChange rotate_change(bool clockwise) {
    PictureChange change;
    change.progress = "Rotating…";
    change.work = [clockwise](const RgbaImage& old) { return turn_pixels(old, clockwise); };
    change.land = [clockwise](Editor& e, RgbaImage turned) -> std::optional<Notice> {
        e.push_undo();
        // The old size must be read before install_picture puts the turned picture in place.
        const float W = float(e.picture->width), H = float(e.picture->height);
        // Places are points, not pixels, so no 1 is subtracted as in turn_pixels. Clockwise with H
        // = 20, the bottom left corner (0, 20) goes to (0, 0).
        const auto map = [&](P p) { return clockwise ? P{H - p.y, p.x} : P{p.y, W - p.x}; };
        const float angle = clockwise ? std::numbers::pi_v<float> / 2 : -std::numbers::pi_v<float> / 2;
        e.install_picture(std::move(turned));
        for (Annotation& a : e.annotations) {
            // These kinds keep their own width and height: the centre moves to its turned place
            // and a quarter turn is added to the angle. The others have their points mapped, which
            // can reverse corners: with H = 20, (0, 0) and (10, 5) become (20, 0) and (15, 10).
            if (turns_by_angle(a)) {
                const P c = model::centre(a);
                const P to = map(c);
                model::translate(a, to.x - c.x, to.y - c.y);
                a.rotation = wrap_rotation(a.rotation + angle);
            } else {
                map_points(a, map);
            }
        }
        e.fit = true;
        e.effects_stale = true;
        return std::nullopt;
    };
    return change;
}

void rotate_image(Editor& e, bool clockwise) {
    // Finishing the edit can enlarge the canvas and so replace the picture, which must happen
    // before its pixels are turned.
    e.commit_edit();
    change_now(e, rotate_change(clockwise));
}

// Only the last extension is replaced: "shot.tar.png" exported as "jpg" gives "shot.tar.jpg". The
// extension is passed without its dot.
std::string suggested_export_name(const std::filesystem::path& picture, std::string_view extension) {
    std::string stem = picture.filename().empty() ? "capture" : picture.stem().string();
    return stem + "." + std::string(extension);
}

// An extension already chosen is kept even when it differs from the one offered; "shot" with "png"
// becomes "shot.png".
std::filesystem::path with_extension_if_missing(std::filesystem::path chosen, std::string_view extension) {
    if (!chosen.has_extension()) {
        chosen += ".";
        chosen += extension;
    }
    return chosen;
}

Result<void> export_picture(const Editor& e, const std::filesystem::path& path) {
    auto bytes = encode_rendered(*e.picture, e.annotations, e.effects, path);
    // A failed encoding returns before the write, so a file already at the path is left as it was.
    if (!bytes) return fail(bytes.error());
    return write_file_atomic(path, std::as_bytes(std::span(*bytes)));
}

Notice export_notice(const Editor& e, const std::filesystem::path& path) {
    const auto written = export_picture(e, path);
    if (!written) return Notice::failed("Export failed: " + written.error().text());
    return Notice::done("Exported " + path.filename().string());
}

}  // namespace kivo::editor
