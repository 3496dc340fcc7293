#include "editor/render/render_picture.hpp"

#include <algorithm>
#include <array>
#include <atomic>
#include <cmath>
#include <cstring>
#include <limits>
#include <map>
#include <optional>

#include "core/argb32.hpp"
#include "core/bands.hpp"
#include "core/fatal.hpp"
#include "core/log.hpp"
#include "core/work_pool.hpp"
#include "editor/render/draw_annotation.hpp"
#include "editor/render/effects.hpp"
#include "editor/render/enlarge.hpp"
#include "editor/render/gaussian.hpp"
#include "editor/render/pixel_effects.hpp"
#include "editor/render/text/pixmap.hpp"

namespace kivo::editor::render {

namespace {

// A border from a damaged project could ask for a canvas no machine holds;
// past this many pixel bytes the border is left out.
constexpr std::uint64_t kMaxFinishedBytes = kMaxDecodedBytes * 4;
constexpr std::uint32_t kMinShadowMargin = 12, kMaxShadowMargin = 48;

// The straight-alpha over blend of `t` onto `u`, in place.
void blend_translucent(std::uint8_t* u, const std::uint8_t* t) {
    const float ta = float(t[3]) / 255.0f, ua = float(u[3]) / 255.0f;
    // t.a + u.a - t.a u.a, written so that an opaque bottom stays exactly
    // opaque: the other order rounds to 0.99999994 in f32 and stores 254.
    const float a = ua + ta * (1.0f - ua);
    if (a == 0.0f) return;
    for (int c = 0; c < 3; ++c) {
        const float v = (float(t[c]) / 255.0f * ta + float(u[c]) / 255.0f * ua * (1.0f - ta)) / a;
        u[c] = std::uint8_t(std::clamp(255.0f * v, 0.0f, 255.0f));
    }
    u[3] = std::uint8_t(std::clamp(255.0f * a, 0.0f, 255.0f));
}

inline void blend_pixel(std::uint8_t* u, const std::uint8_t* t) {
    if (t[3] == 255)
        std::memcpy(u, t, 4);
    else if (t[3] != 0)
        blend_translucent(u, t);
}

// The picture as it stands after the marks and the border, read pixel by
// pixel from the pixmap, so that neither stage needs a picture of its own.
struct Bordered {
    const Pixmap& pixmap;
    std::uint32_t b;
    model::Rgba color;

    std::uint32_t width() const { return pixmap.width() + 2 * b; }
    std::uint32_t height() const { return pixmap.height() + 2 * b; }

    // Row y of the bordered picture, straight RGBA, into `out` (width()
    // pixels); true when every pixel of it is opaque.
    bool row(std::uint32_t y, std::uint8_t* out) const {
        const std::uint32_t w = width();
        if (b == 0) return unpremultiply_argb32_row(pixmap.data() + std::size_t(y) * pixmap.stride(), out, w);
        fill(out, b);
        fill(out + std::size_t(w - b) * 4, b);
        if (y < b || y >= b + pixmap.height()) {
            fill(out + std::size_t(b) * 4, pixmap.width());
            return color[3] == 255;
        }
        std::uint8_t* d = out + std::size_t(b) * 4;
        // The pixels the border colour shows through, if any, blended onto it afterwards.
        if (unpremultiply_argb32_row(pixmap.data() + std::size_t(y - b) * pixmap.stride(), d, pixmap.width()))
            return color[3] == 255;
        for (std::uint32_t x = 0; x < pixmap.width(); ++x, d += 4) {
            if (d[3] == 255) continue;
            const std::uint8_t top[4] = {d[0], d[1], d[2], d[3]};
            std::copy_n(color.data(), 4, d);
            if (top[3] != 0) blend_translucent(d, top);
        }
        return row_opaque(out, w);
    }

    static bool row_opaque(const std::uint8_t* rgba, std::uint32_t n) {
        std::uint8_t all = 255;
        for (std::uint32_t x = 0; x < n; ++x) all &= rgba[std::size_t(x) * 4 + 3];
        return all == 255;
    }

    void fill(std::uint8_t* out, std::uint32_t n) const {
        for (std::uint32_t x = 0; x < n; ++x) std::copy_n(color.data(), 4, out + std::size_t(x) * 4);
    }
};

// The finished picture in `spare`'s storage, whose old pixels are left in
// place: every caller writes each pixel of it.
RgbaImage new_image(std::uint32_t w, std::uint32_t h, RgbaImage&& spare) {
    RgbaImage out = std::move(spare);
    out.width = w;
    out.height = h;
    out.pixels.resize(std::size_t(w) * h * 4);
    return out;
}

// The shadow of an opaque picture without blurring a mask: its shape is a
// rectangle, so each blur pass sees only whole runs of 255, and a shadow
// pixel depends only on its row's run of taps inside the shape and on the
// row-pass value of its column. The sums are taken in the order and the
// precision of gaussian_blur_mask, so the pixels are the same; under the
// opaque picture the shadow is never seen and is not worked out at all.
// Whether the picture is opaque shows only while it is laid down, so this is
// tried first (screenshots are): a band stops, its rows half written, when a
// pixel that lets the shadow show through turns up.
class OpaqueShadow {
public:
    // For a bordered picture of pw x ph.
    OpaqueShadow(std::uint32_t pw, std::uint32_t ph) : pw_(pw), ph_(ph), m_(shadow_margin(pw, ph)) {
        const std::uint32_t d = shadow_drop(m_), w = pw + 2 * m_, h = ph + 2 * m_;
        const std::vector<float> k = gaussian_kernel(float(m_) / 3.0f);
        const auto taps = std::int64_t(k.size()), r = taps / 2;
        const auto truncate = [](float v) { return std::trunc(std::clamp(v, 0.0f, 255.0f)); };

        // Taps kk whose source index i + kk - r falls inside [lo, hi).
        const auto inside = [&](std::int64_t i, std::int64_t lo, std::int64_t hi) {
            return std::pair{std::clamp(lo - i + r, std::int64_t(0), taps), std::clamp(hi - i + r, std::int64_t(0), taps)};
        };
        // Each column's row-pass level, a whole number from 0 to 255.
        column_.resize(w);
        for (std::uint32_t x = 0; x < w; ++x) {
            const auto [k0, k1] = inside(x, m_, std::int64_t(m_) + pw);
            float sum = 0.0f;
            for (auto kk = k0; kk < k1; ++kk) sum += k[std::size_t(kk)] * 255.0f;
            column_[x] = std::uint8_t(truncate(sum));
        }
        // One alpha table per run of taps, shared by the rows that have the same run.
        row_table_.resize(h);
        for (std::uint32_t y = 0; y < h; ++y) {
            const auto run = inside(y, std::int64_t(m_) + d, std::int64_t(m_) + d + ph);
            auto [it, added] = tables_.try_emplace(run);
            if (added) {
                // Tap by tap over all 256 levels at once: each level's sum is
                // taken in the same order as one level at a time, in vector lanes.
                std::array<float, 256> sums{};
                for (auto kk = run.first; kk < run.second; ++kk)
                    for (int c = 0; c < 256; ++c) sums[std::size_t(c)] += k[std::size_t(kk)] * float(c);
                for (int c = 0; c < 256; ++c)
                    it->second[std::size_t(c)] = std::uint8_t(std::clamp(truncate(sums[std::size_t(c)]) * 0.45f, 0.0f, 255.0f));
            }
            row_table_[y] = &it->second;
        }
    }

    std::uint32_t margin() const { return m_; }
    bool seen_through() const { return see_through_; }

    // Rows [y0, y1) of the finished picture over `pic`'s shadow.
    void rows(const Bordered& pic, std::uint32_t y0, std::uint32_t y1, RgbaImage& out) const {
        const std::uint32_t pw = pw_, ph = ph_, w = pw + 2 * m_;
        // The shadow's row for one alpha table, made once and copied to every
        // row of the band that has the same table (all those beside the
        // picture but a few at its top and bottom).
        // Its colour is black throughout; only the alpha changes with the table.
        std::vector<std::uint8_t> shadow_row(std::size_t(w) * 4, 0);
        const std::array<std::uint8_t, 256>* made_for = nullptr;
        for (std::uint32_t y = y0; y < y1 && !see_through_; ++y) {
            if (row_table_[y] != made_for) {
                made_for = row_table_[y];
                for (std::uint32_t x = 0; x < w; ++x) shadow_row[x * 4 + 3] = (*made_for)[column_[x]];
            }
            std::uint8_t* o = out.at(0, y);
            if (y < m_ || y >= m_ + ph) {
                std::memcpy(o, shadow_row.data(), shadow_row.size());
                continue;
            }
            std::memcpy(o, shadow_row.data(), std::size_t(m_) * 4);
            std::memcpy(o + std::size_t(m_ + pw) * 4, &shadow_row[std::size_t(m_ + pw) * 4], std::size_t(m_) * 4);
            if (!pic.row(y - m_, o + std::size_t(m_) * 4)) see_through_ = true;
        }
    }

private:
    std::uint32_t pw_, ph_, m_;
    std::vector<std::uint8_t> column_;
    std::map<std::pair<std::int64_t, std::int64_t>, std::array<std::uint8_t, 256>> tables_;
    std::vector<const std::array<std::uint8_t, 256>*> row_table_;
    mutable std::atomic<bool> see_through_ = false;
};

// The bordered picture over its blurred shape moved down, on a canvas grown
// by m, for a picture the shadow shows through.
RgbaImage with_shadow_through(const Bordered& pic, RgbaImage&& spare) {
    const std::uint32_t pw = pic.width(), ph = pic.height();
    const std::uint32_t m = shadow_margin(pw, ph), d = shadow_drop(m);
    const std::uint32_t w = pw + 2 * m, h = ph + 2 * m;
    std::vector<std::uint8_t> mask(std::size_t(w) * h, 0);
    for_row_bands(pw, ph, [&](std::uint32_t y0, std::uint32_t y1) {
        std::vector<std::uint8_t> line(std::size_t(pw) * 4);
        for (std::uint32_t y = y0; y < y1 && y + m + d < h; ++y) {
            pic.row(y, line.data());
            std::uint8_t* dst = &mask[std::size_t(y + m + d) * w + m];
            for (std::uint32_t x = 0; x < pw; ++x) dst[x] = line[std::size_t(x) * 4 + 3];
        }
    });
    gaussian_blur_mask(mask, w, h, float(m) / 3.0f);
    RgbaImage out = new_image(w, h, std::move(spare));
    for_row_bands(w, h, [&](std::uint32_t y0, std::uint32_t y1) {
        std::vector<std::uint8_t> line(std::size_t(pw) * 4);
        for (std::uint32_t y = y0; y < y1; ++y) {
            std::uint8_t* o = out.at(0, y);
            const std::uint8_t* v = &mask[std::size_t(y) * w];
            for (std::uint32_t x = 0; x < w; ++x) {
                o[x * 4 + 0] = o[x * 4 + 1] = o[x * 4 + 2] = 0;
                o[x * 4 + 3] = std::uint8_t(std::clamp(float(v[x]) * 0.45f, 0.0f, 255.0f));
            }
            if (y < m || y >= m + ph) continue;
            pic.row(y - m, line.data());
            for (std::uint32_t x = 0; x < pw; ++x) blend_pixel(o + std::size_t(m + x) * 4, &line[std::size_t(x) * 4]);
        }
    });
    return out;
}

// Bytes of the finished picture: the picture, its border and its shadow's margin.
std::size_t finished_bytes(std::uint32_t width, std::uint32_t height, std::uint32_t b, bool shadow) {
    std::uint64_t w = width + 2ull * b, h = height + 2ull * b;
    if (shadow) {
        const std::uint32_t m = shadow_margin(std::uint32_t(w), std::uint32_t(h));
        w += 2ull * m, h += 2ull * m;
    }
    return std::size_t(w * h * 4);
}

// The strong blur's shrunken copy, kept by each thread for its next render:
// a fresh one of a 4K picture is some 60 pages faulted in and given back
// every time. Any thread of the work pool may keep one, so only up to this
// size: a weaker blur shrinks less, and its larger copy is let go.
constexpr std::size_t kMaxKeptSmall = std::size_t(2) << 20;
thread_local RgbaImage kept_small;

// The strong blur's region and shrunken copy when a Gaussian blur is the only
// effect mark: none when there is another effect or the blur is worked out
// where it lies.
struct BlurAlone {
    PixelRegion region;
    RgbaImage small;
};

std::optional<BlurAlone> blur_alone(const RgbaImage& picture, std::span<const model::Annotation> annotations) {
    const auto first = std::find_if(annotations.begin(), annotations.end(), is_pixel_effect);
    if (first == annotations.end() || std::find_if(first + 1, annotations.end(), is_pixel_effect) != annotations.end())
        return std::nullopt;
    const auto* blur = first->kind.get<model::Kind::Blur>();
    if (!blur || blur->style != model::BlurStyle::Gaussian) return std::nullopt;
    const PixelRegion r = pixel_region(blur->a.x, blur->a.y, blur->b.x, blur->b.y, picture.width, picture.height);
    std::optional<RgbaImage> small = shrunk_gaussian(picture, r, blur->strength, std::move(kept_small));
    if (!small) return std::nullopt;
    // The shrunken copy's channels moved to where the pixmap keeps them: its
    // enlargement, channel by channel, then comes out in the pixmap's byte
    // order and is written there directly, premultiplied where it lies.
    for (std::size_t i = 0; i < small->pixels.size(); i += 4) {
        std::uint8_t* p = &small->pixels[i];
        const std::uint8_t c[4] = {p[0], p[1], p[2], p[3]};
        p[kR] = c[0], p[kG] = c[1], p[kB] = c[2], p[kA] = c[3];
    }
    return BlurAlone{r, std::move(*small)};
}

// The picture with its effect marks applied, premultiplied into a pixmap,
// made a band of rows at a time so that each band goes on to its marks
// while its rows are still in the cache. What needs the whole picture (the
// strong blur's shrunken copy, or any other effect, in `spare`) is done up
// front.
class Base {
public:
    Base(const RgbaImage& picture, std::span<const model::Annotation> annotations, RgbaImage& spare)
        : picture_(picture) {
        if (std::none_of(annotations.begin(), annotations.end(), is_pixel_effect)) {
            pixmap_.emplace(Pixmap::unfilled(picture.width, picture.height));
        } else if ((blur_ = blur_alone(picture, annotations))) {
            enlargement_.emplace(blur_->small, blur_->region.x1 - blur_->region.x0, blur_->region.y1 - blur_->region.y0);
            pixmap_.emplace(Pixmap::unfilled(picture.width, picture.height));
        } else {
            apply_pixel_effects_into(picture, annotations, spare);
            pixmap_.emplace(Pixmap::from_straight(spare));
            whole_ = true;
        }
    }
    Base(const Base&) = delete;
    Base& operator=(const Base&) = delete;
    ~Base() {
        enlargement_.reset();
        if (blur_ && blur_->small.pixels.capacity() <= kMaxKeptSmall) kept_small = std::move(blur_->small);
    }

    Pixmap& pixmap() { return *pixmap_; }

    // Makes rows [y0, y1) of the pixmap.
    void rows(std::uint32_t y0, std::uint32_t y1) {
        if (whole_) return;
        Pixmap& out = *pixmap_;
        const std::uint32_t width = picture_.width;
        if (!enlargement_) {
            for (std::uint32_t y = y0; y < y1; ++y) out.premultiply_into(0, y, picture_.at(0, y), width);
            return;
        }
        const PixelRegion& r = blur_->region;
        LinearEnlargement::Rows enlarged(*enlargement_);
        for (std::uint32_t y = y0; y < y1; ++y) {
            if (y < r.y0 || y >= r.y1) {
                out.premultiply_into(0, y, picture_.at(0, y), width);
                continue;
            }
            out.premultiply_into(0, y, picture_.at(0, y), r.x0);
            enlarged.row(y - r.y0, out.data() + std::size_t(y) * out.stride() + std::size_t(r.x0) * 4);
            out.premultiply_in_place(r.x0, y, r.x1 - r.x0);
            out.premultiply_into(r.x1, y, picture_.at(r.x1, y), width - r.x1);
        }
    }

private:
    const RgbaImage& picture_;
    std::optional<BlurAlone> blur_;
    std::optional<LinearEnlargement> enlargement_;
    std::optional<Pixmap> pixmap_;
    bool whole_ = false;  // made up front
};

// Whether drawing the mark once for every band of rows costs little more than
// drawing it once: each band works out its shape again, which a long freehand
// line or a placed picture (converted for each band) would multiply.
constexpr std::size_t kMostPointsByRows = 1024;

bool draws_by_rows(const model::Annotation& a) {
    if (a.kind.get<model::Kind::Image>()) return false;
    if (const auto* pen = a.kind.get<model::Kind::Pen>()) return pen->pts.size() <= kMostPointsByRows;
    if (const auto* marker = a.kind.get<model::Kind::Highlight>()) return marker->pts.size() <= kMostPointsByRows;
    return true;
}

void draw_marks(Pixmap& pixmap, std::span<const model::Annotation> annotations,
                const std::vector<std::optional<PixmapPatch>>& aside) {
    for (std::size_t i = 0; i < annotations.size(); ++i)
        draw_annotation(pixmap, annotations[i], aside[i] ? &*aside[i] : nullptr);
}

// The pixmap rows that rows [y0, y1) of the finished picture show, the
// pixmap's row y being its row y + shift: bands of the finished picture side
// by side give pixmap rows side by side, every pixmap row in one of them.
std::pair<std::uint32_t, std::uint32_t> pixmap_rows(std::uint32_t y0, std::uint32_t y1, std::uint32_t shift,
                                                    std::uint32_t height) {
    const auto at = [&](std::uint32_t y) { return std::min(height, y > shift ? y - shift : 0u); };
    return {at(y0), at(y1)};
}

}  // namespace

std::uint32_t border_pixels(float border_width) {
    const float r = std::round(border_width);
    if (!(r > 0.0f)) return 0;
    if (r >= 4294967295.0f) return std::numeric_limits<std::uint32_t>::max();
    return std::uint32_t(r);
}

std::uint32_t shadow_margin(std::uint32_t width, std::uint32_t height) {
    return std::clamp<std::uint32_t>(std::max(width, height) / 40, kMinShadowMargin, kMaxShadowMargin);
}

std::uint32_t shadow_drop(std::uint32_t margin) { return margin * 86 / 256; }

bool render_leaves_unchanged(const RgbaImage& picture, std::span<const model::Annotation> annotations,
                             const model::Effects& effects) {
    if (!render_is_round_trip(annotations, effects)) return false;
    std::uint8_t all = 0xFF;
    for (std::size_t i = 3; i < picture.pixels.size(); i += 4) all &= picture.pixels[i];
    return all == 0xFF;
}

bool render_is_round_trip(std::span<const model::Annotation> annotations, const model::Effects& effects) {
    return annotations.empty() && !effects.shadow && border_pixels(effects.border_width) == 0;
}

RowConversion rendered_row_conversion(std::uint32_t width) {
    return [argb = std::vector<std::uint8_t>(std::size_t(width) * 4)](const std::uint8_t* in, std::uint8_t* out,
                                                                      std::uint32_t n) mutable {
        KIVO_CHECK(n <= argb.size() / 4, "row wider than the conversion's picture");
        Pixmap::through_premultiplied_row(in, argb.data(), out, n);
    };
}

RgbaImage render_picture(const RgbaImage& picture, std::span<const model::Annotation> annotations,
                         const model::Effects& effects) {
    RgbaImage out;
    render_picture(picture, annotations, effects, out);
    return out;
}

void render_picture(const RgbaImage& picture, std::span<const model::Annotation> annotations,
                    const model::Effects& effects, RgbaImage& out) {
    std::uint32_t b = border_pixels(effects.border_width);
    if (b > 0) {
        const std::uint64_t w = picture.width + 2ull * b, h = picture.height + 2ull * b;
        // Room is kept for the widest shadow margin on both sides.
        const std::uint64_t most = std::numeric_limits<std::uint32_t>::max() - 2 * kMaxShadowMargin;
        if (w > most || h > most || w * h * 4 > kMaxFinishedBytes) {
            log::target("kivo::editor")->warn("border of {} pixels left out: the picture would be too large", b);
            b = 0;
        }
    }
    // Nothing is drawn on it: the picture goes through the premultiplied
    // form a row at a time, as a whole pixmap of it would have taken it.
    if (annotations.empty() && b == 0 && !effects.shadow) {
        out = Pixmap::through_premultiplied(picture, std::move(out));
        return;
    }
    // The copy the effect marks change is no longer needed once it is in the
    // pixmap; its storage, made large enough up front, takes the finished
    // picture, so no second picture-sized buffer is allocated and cleared.
    RgbaImage spare = std::move(out);
    if (std::any_of(annotations.begin(), annotations.end(), is_pixel_effect))
        spare.pixels.reserve(finished_bytes(picture.width, picture.height, b, effects.shadow));
    // Turned texts cost the most of all marks and read nothing of the
    // picture: helpers draw them aside while the calling thread does the
    // effects' work on the whole picture, and each is laid over it in its
    // turn. The shadow's tables are a part of their own too: after the
    // effects, on the same thread, they would hold up every band.
    std::vector<std::size_t> turned;
    for (std::size_t i = 0; i < annotations.size(); ++i)
        if (annotations[i].kind.get<model::Kind::Text>() && !mark_transform(annotations[i]).is_identity())
            turned.push_back(i);
    std::vector<std::optional<PixmapPatch>> aside(annotations.size());
    std::optional<Base> base;
    std::optional<OpaqueShadow> shadow;
    const std::uint32_t first_text = effects.shadow ? 2 : 1;
    run_parts(std::uint32_t(first_text + turned.size()), [&](std::uint32_t part) {
        if (part == 0) {
            base.emplace(picture, annotations, spare);
        } else if (part < first_text) {
            shadow.emplace(picture.width + 2 * b, picture.height + 2 * b);
        } else {
            const std::size_t i = turned[part - first_text];
            aside[i] = text_drawn_aside(picture.width, picture.height, annotations[i]);
        }
    });
    const Bordered bordered{base->pixmap(), b, effects.border_color};
    const std::uint32_t m = shadow ? shadow->margin() : 0;
    // Each band of the finished picture makes the pixmap rows it shows, draws
    // every mark on them and lays them down: one join for all three, and rows
    // still in the cache from one step to the next. Marks that cost too much
    // to draw band by band are drawn once on the whole pixmap in between.
    const bool by_rows = std::all_of(annotations.begin(), annotations.end(), draws_by_rows);
    if (!by_rows) {
        Pixmap& pixmap = base->pixmap();
        for_row_bands(pixmap.width(), pixmap.height(), [&](std::uint32_t y0, std::uint32_t y1) { base->rows(y0, y1); });
        draw_marks(pixmap, annotations, aside);
    }
    // Taken only after marks drawn on the whole pixmap: taken before them, a
    // render with a million-point line cost half as much again.
    out = new_image(bordered.width() + 2 * m, bordered.height() + 2 * m, std::move(spare));
    for_row_bands(out.width, out.height, [&](std::uint32_t y0, std::uint32_t y1) {
        const auto [p0, p1] = pixmap_rows(y0, y1, b + m, base->pixmap().height());
        if (by_rows && p0 < p1) {
            base->rows(p0, p1);
            Pixmap rows = base->pixmap().rows(p0, p1);
            draw_marks(rows, annotations, aside);
        }
        if (shadow)
            shadow->rows(bordered, y0, y1, out);
        else
            for (std::uint32_t y = y0; y < y1; ++y) bordered.row(y, out.at(0, y));
    });
    if (shadow && shadow->seen_through()) out = with_shadow_through(bordered, std::move(out));
}

}  // namespace kivo::editor::render
