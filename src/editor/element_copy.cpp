// Ctrl+C of one mark: the mark is remembered at once, so that it pastes back
// as a mark, and a picture of it goes on the clipboard for other programs. A
// mark can be as wide as the largest picture, and its picture then takes far
// longer than a frame to draw and encode: a worker makes it from a copy of
// the mark taken at the press, so that later edits change nothing of it.

#include <algorithm>
#include <cmath>

#include "core/thread.hpp"
#include "editor/editor.hpp"
#include "editor/extent.hpp"
#include "editor/pixels.hpp"
#include "editor/render/pixel_effects.hpp"
#include "editor/render/render_picture.hpp"

namespace kivo::editor {

using Tag = model::Kind::Tag;
using model::Kind;

namespace {

// What a copied mark's picture is made of, taken at the press.
struct MarkPicture {
    Annotation mark;
    // An effect shows the picture under it: the base picture and every mark.
    SharedPicture picture;
    std::vector<Annotation> marks;
};

// How far a copied mark's picture reaches beyond its box.
float copy_margin(const Annotation& a) {
    switch (a.kind.tag()) {
        case Tag::Arrow: return a.width * 2.2f + 5.0f;
        case Tag::Line:
        case Tag::Rect:
        case Tag::Ellipse:
        case Tag::Magnify: return a.width * 0.5f + 1.0f;
        default: return 0.0f;
    }
}

// A pasted picture shown at its own size, upright: its pixels as they are.
SharedPicture shown_as_is(const Annotation& a) {
    const auto* image = a.kind.get<Kind::Image>();
    const bool as_is = image && image->img && a.rotation == 0.0f && image->w == float(image->img->width) &&
                       image->h == float(image->img->height);
    return as_is ? image->img : nullptr;
}

// The picture standing for the mark on the clipboard; none for an effect
// wholly outside the picture and for a mark larger than the largest picture.
SharedPicture mark_picture(const MarkPicture& what) {
    if (SharedPicture own = shown_as_is(what.mark)) return own;
    const model::Box b = grown(model::turned_box(what.mark), copy_margin(what.mark));
    const float lo_x = std::floor(b.min_x), lo_y = std::floor(b.min_y);
    const float hi_x = std::ceil(b.max_x), hi_y = std::ceil(b.max_y);
    if (what.picture) {
        const float w = float(what.picture->width), h = float(what.picture->height);
        const float cx0 = std::clamp(lo_x, 0.0f, w), cx1 = std::clamp(hi_x, 0.0f, w);
        const float cy0 = std::clamp(lo_y, 0.0f, h), cy1 = std::clamp(hi_y, 0.0f, h);
        if (cx1 <= cx0 || cy1 <= cy0) return nullptr;
        return std::make_shared<const RgbaImage>(crop_rendered(*what.picture, what.marks, std::uint32_t(cx0),
                                                               std::uint32_t(cy0), std::uint32_t(cx1 - cx0),
                                                               std::uint32_t(cy1 - cy0)));
    }
    const float w = std::max(hi_x - lo_x, 1.0f), h = std::max(hi_y - lo_y, 1.0f);
    if (w > float(kMaxCanvasWidth) || h > float(kMaxCanvasHeight)) return nullptr;
    Annotation alone = what.mark;
    model::translate(alone, -lo_x, -lo_y);
    return std::make_shared<const RgbaImage>(render::render_picture(
        RgbaImage::filled(std::uint32_t(w), std::uint32_t(h)), std::span(&alone, 1), plain_effects()));
}

// Nothing is read of the clipboard, whose owner may be another program that
// answers late or never: a picture put there comes back with the same
// pixels, so its fingerprint is known; a clipboard left as it was (no
// picture, or one refused) is watched for changing hands instead.
ElementCopyOutcome put_mark_picture(const MarkPicture& what, Clipboard& clipboard) {
    ElementCopyOutcome learnt;
    const SharedPicture shown = mark_picture(what);
    if (shown && clipboard.put_image(*shown)) learnt.fingerprint = picture_fingerprint(*shown);
    else learnt.changed = clipboard.watch();
    return learnt;
}

ElementCopy start_element_copy(MarkPicture what, std::shared_ptr<Clipboard> clipboard,
                               std::optional<ElementCopy> previous, Waker wake) {
    auto [sender, receiver] = channel<ElementCopyOutcome>();
    std::optional<WaitedThread> before;
    if (previous) before = std::move(previous->thread);
    auto thread = spawn("element copy",
                        [what = std::move(what), clipboard = std::move(clipboard), before = std::move(before),
                         sender = std::move(sender), wake = std::move(wake)]() mutable {
                            // The copy before puts its picture first: the clipboard ends with this one.
                            if (before) (void)before->join();
                            sender.send(put_mark_picture(what, *clipboard));
                            wake.wake();
                        });
    return ElementCopy{std::move(thread), std::move(receiver)};
}

}  // namespace

Notice Editor::copy_selection(std::size_t index, Waker wake) {
    commit_edit();
    if (index >= annotations.size()) return copy_picture();
    MarkPicture what{annotations[index], nullptr, {}};
    if (render::is_pixel_effect(what.mark)) {
        what.picture = picture;
        what.marks = annotations;
    }
    // The mark is remembered even when the clipboard refuses its picture.
    copied = CopiedElement{std::nullopt, {}, what.mark, 0};
    element_copy = start_element_copy(std::move(what), clipboard, std::exchange(element_copy, std::nullopt),
                                      std::move(wake));
    return Notice::done("Element copied — paste to duplicate it");
}

namespace {

void take_outcome(Editor& e, std::optional<ElementCopyOutcome> outcome) {
    ElementCopy done = std::move(*e.element_copy);
    e.element_copy.reset();
    (void)done.thread.join();
    // A worker that ended without a word leaves the copy nothing to know the
    // clipboard by: the next paste forgets it and reads the clipboard.
    if (outcome && e.copied) {
        e.copied->fingerprint = outcome->fingerprint;
        e.copied->changed = std::move(outcome->changed);
    }
}

}  // namespace

bool Editor::copying_element() {
    if (!element_copy) return false;
    auto outcome = element_copy->outcome.try_recv();
    if (!outcome && outcome.error() == TryRecvError::Empty) return true;
    take_outcome(*this, outcome ? std::optional(std::move(*outcome)) : std::nullopt);
    return false;
}

void Editor::finish_element_copy() {
    if (!element_copy) return;
    take_outcome(*this, element_copy->outcome.recv());
}

Result<void> Editor::put_on_clipboard(const RgbaImage& shown) {
    finish_element_copy();
    return clipboard->put_image(shown);
}

}  // namespace kivo::editor
