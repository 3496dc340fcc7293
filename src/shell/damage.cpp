/*
 * Finds the rectangles in which two frames differ and limits drawing to one of them.
 * DrawnFrame::of copies a frame's triangles together with the state they are drawn under;
 * changed_areas compares two such copies and gathers the pixels of differing triangles into a few
 * merged rectangles. ClipToArea then narrows the clip rectangles of the draw data until it is
 * destroyed. Both sides rely on renderer_scissor, so the pixels computed here have to match the
 * renderer's own rounding.
 */
#include "shell/damage.hpp"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace kivo::shell {

namespace {

// Areas closer than this are drawn as one: a run of changed letters becomes
// one rectangle rather than one per letter.
constexpr int kJoinDistance = 16;
// When the changed areas cover more of the window than this, it is drawn whole.
constexpr double kWholeShare = 0.6;

// The changed areas gathered so far, merged as they come.
class Areas {
public:
    // The new rectangle absorbs each neighbour it is near. Growing can bring it near one already
    // passed over, so the search starts again after every join and ends when a full pass finds
    // none.
    void add(PixelRect rect) {
        if (rect.empty()) return;
        for (bool joined = true; joined;) {
            joined = false;
            for (auto it = rects_.begin(); it != rects_.end(); ++it) {
                if (!near(*it, rect)) continue;
                rect = rect.united(*it);
                rects_.erase(it);
                joined = true;
                break;
            }
        }
        rects_.push_back(rect);
        if (rects_.size() > kMaxAreas) merge_cheapest_pair();
    }

    std::vector<PixelRect> take() { return std::move(rects_); }

private:
    static bool near(const PixelRect& a, const PixelRect& b) {
        // With a distance of 16, a rectangle ending at x = 10 grows to 26: one starting at 25 in
        // the same rows joins it, one starting at 26 does not.
        const PixelRect grown{a.x0 - kJoinDistance, a.y0 - kJoinDistance, a.x1 + kJoinDistance, a.y1 + kJoinDistance};
        return !grown.intersected(b).empty();
    }

    // The two whose union adds the least area become one.
    void merge_cheapest_pair() {
        // Runs only when the list has just passed kMaxAreas, so there are at least two entries to
        // pair.
        std::size_t best_a = 0, best_b = 1;
        long best_growth = -1;
        for (std::size_t a = 0; a < rects_.size(); ++a)
            for (std::size_t b = a + 1; b < rects_.size(); ++b) {
                // Two 10 x 10 squares in one row, at x = 0 and x = 100, have a union of 110 x 10:
                // 1100 - 100 - 100 = 900 pixels drawn for nothing.
                const long growth = rects_[a].united(rects_[b]).area() - rects_[a].area() - rects_[b].area();
                if (best_growth < 0 || growth < best_growth) best_a = a, best_b = b, best_growth = growth;
            }
        rects_[best_a] = rects_[best_a].united(rects_[best_b]);
        // best_b is greater than best_a, so erasing it leaves the merged entry where it is.
        rects_.erase(rects_.begin() + std::ptrdiff_t(best_b));
    }

    std::vector<PixelRect> rects_;
};

}  // namespace

PixelRect PixelRect::united(const PixelRect& other) const {
    // An empty rectangle must not count: the zeros of a default one would stretch the union to the
    // window's corner.
    if (empty()) return other;
    if (other.empty()) return *this;
    return {std::min(x0, other.x0), std::min(y0, other.y0), std::max(x1, other.x1), std::max(y1, other.y1)};
}

PixelRect PixelRect::intersected(const PixelRect& other) const {
    // Rectangles that don't meet give ends before starts, which empty() and area() treat as
    // nothing.
    return {std::max(x0, other.x0), std::max(y0, other.y0), std::min(x1, other.x1), std::min(y1, other.y1)};
}

// The same arithmetic, in the same order, as the renderer's (imgui_impl_opengl3).
PixelRect renderer_scissor(const ImDrawData& data, const ImVec4& clip_rect) {
    // OpenGL counts rows from the bottom, and position and size are truncated separately, so the
    // steps can't be simplified. At scale 1 and height 100, a clip from y = 10.5 to 20.5 gives
    // gl_y = 79 and height 10, hence rows 11 to 21, not 10 to 20.
    const ImVec2 off = data.DisplayPos, scale = data.FramebufferScale;
    const int fb_height = int(data.DisplaySize.y * data.FramebufferScale.y);
    const ImVec2 clip_min((clip_rect.x - off.x) * scale.x, (clip_rect.y - off.y) * scale.y);
    const ImVec2 clip_max((clip_rect.z - off.x) * scale.x, (clip_rect.w - off.y) * scale.y);
    if (clip_max.x <= clip_min.x || clip_max.y <= clip_min.y) return {};
    const int x = int(clip_min.x), gl_y = int(float(fb_height) - clip_max.y);
    const int width = int(clip_max.x - clip_min.x), height = int(clip_max.y - clip_min.y);
    return {x, fb_height - gl_y - height, x + width, fb_height - gl_y};
}

DrawnFrame DrawnFrame::of(const ImDrawData& data, int width, int height, ImVec4 background,
                          const TextureVersion& version) {
    DrawnFrame frame;
    frame.width_ = width;
    frame.height_ = height;
    frame.background_ = background;
    frame.origin_ = data.DisplayPos;
    frame.scale_ = data.FramebufferScale;
    frame.triangles_.reserve(std::size_t(data.TotalIdxCount / 3));
    ImDrawCallback state = nullptr;
    for (int l = 0; l < data.CmdListsCount; ++l) {
        const ImDrawList& list = *data.CmdLists[l];
        for (const ImDrawCmd& cmd : list.CmdBuffer) {
            if (cmd.UserCallback) {
                // The state a callback sets holds for the commands after it, across lists too,
                // until another callback replaces it or the reset clears it.
                state = cmd.UserCallback == ImDrawCallback_ResetRenderState ? nullptr : cmd.UserCallback;
                continue;
            }
            const auto batch = std::uint32_t(frame.batches_.size());
            frame.batches_.push_back({renderer_scissor(data, cmd.ClipRect), cmd.TextureId,
                                      version ? version(cmd.TextureId) : 0, state});
            // Corners are copied with their indices resolved, because ImGui reuses its buffers for
            // the next frame.
            for (unsigned i = 0; i + 2 < cmd.ElemCount; i += 3) {
                Triangle t;
                for (unsigned k = 0; k < 3; ++k)
                    t.corners[k] = list.VtxBuffer[int(cmd.VtxOffset + list.IdxBuffer[int(cmd.IdxOffset + i + k)])];
                t.batch = batch;
                frame.triangles_.push_back(t);
            }
        }
    }
    return frame;
}

bool DrawnFrame::same(const Triangle& a, const DrawnFrame& other, const Triangle& b) const {
    // Vertices are compared bit by bit: position, texture coordinates and colour. Batches are
    // compared by content, since their indices belong to different frames.
    return std::memcmp(a.corners, b.corners, sizeof a.corners) == 0 && batches_[a.batch] == other.batches_[b.batch];
}

PixelRect DrawnFrame::pixels(const Triangle& t) const {
    float x0 = t.corners[0].pos.x, y0 = t.corners[0].pos.y, x1 = x0, y1 = y0;
    for (const ImDrawVert& v : t.corners) {
        x0 = std::min(x0, v.pos.x), y0 = std::min(y0, v.pos.y);
        x1 = std::max(x1, v.pos.x), y1 = std::max(y1, v.pos.y);
    }
    // A pixel more on every side than the corners reach: the pixels whose
    // centres the triangle covers lie inside whatever the rounding.
    const auto low = [](float points, float origin, float scale) { return int(std::floor((points - origin) * scale)) - 1; };
    // At scale 1.5 and origin 0, corners from 10 to 20 points reach pixels 15 to 30, widened here
    // to 14 and 31.
    const auto high = [](float points, float origin, float scale) { return int(std::ceil((points - origin) * scale)) + 1; };
    const PixelRect reach{low(x0, origin_.x, scale_.x), low(y0, origin_.y, scale_.y), high(x1, origin_.x, scale_.x),
                          high(y1, origin_.y, scale_.y)};
    return reach.intersected(batches_[t.batch].scissor).intersected(whole());
}

std::vector<PixelRect> changed_areas(const DrawnFrame& shown, const DrawnFrame& next) {
    const auto same_vec = [](ImVec2 a, ImVec2 b) { return a.x == b.x && a.y == b.y; };
    // Corners are kept in points, so comparing them means something only under the same origin and
    // scale. A new background shows wherever nothing covers it.
    if (shown.width_ != next.width_ || shown.height_ != next.height_ || !same_vec(shown.origin_, next.origin_) ||
        !same_vec(shown.scale_, next.scale_) ||
        std::memcmp(&shown.background_, &next.background_, sizeof(ImVec4)) != 0)
        return {next.whole()};

    const auto& before = shown.triangles_;
    const auto& after = next.triangles_;
    Areas areas;
    if (before.size() == after.size()) {
        // The same shapes in the same order: only those that differ changed.
        for (std::size_t i = 0; i < after.size(); ++i) {
            if (shown.same(before[i], next, after[i])) continue;
            // Both places count: the old one to remove the shape, the new one to draw it.
            areas.add(shown.pixels(before[i]));
            areas.add(next.pixels(after[i]));
        }
    } else {
        // Shapes came or went: everything between the common start and the
        // common end changed. A pixel outside all of them sees the same
        // shapes in the same order in both frames.
        std::size_t head = 0;
        while (head < before.size() && head < after.size() && shown.same(before[head], next, after[head])) ++head;
        std::size_t tail = 0;
        // Stopping at size - head keeps a triangle from counting in both runs. Going from three
        // equal triangles to two gives head = 2 and tail = 0, so only the third old one is marked.
        while (tail < before.size() - head && tail < after.size() - head &&
               shown.same(before[before.size() - 1 - tail], next, after[after.size() - 1 - tail]))
            ++tail;
        for (std::size_t i = head; i < before.size() - tail; ++i) areas.add(shown.pixels(before[i]));
        for (std::size_t i = head; i < after.size() - tail; ++i) areas.add(next.pixels(after[i]));
    }
    std::vector<PixelRect> changed = areas.take();
    long covered = 0;
    for (const PixelRect& r : changed) covered += r.area();
    if (double(covered) > kWholeShare * double(next.whole().area())) return {next.whole()};
    return changed;
}

// The added fractions keep float error from tipping a truncation. At scale 1, columns 10 to 20
// become 10.25 to 20.75, which truncate to x = 10 and width 10. Rows 5 to 15 of 100 become 4.25 to
// 14.75: gl_y = 85 and height 10, rows 5 to 15 again.
ClipToArea::ClipToArea(ImDrawData& data, PixelRect area) : data_(data) {
    const ImVec2 off = data.DisplayPos, scale = data.FramebufferScale;
    for (int l = 0; l < data.CmdListsCount; ++l) {
        for (ImDrawCmd& cmd : data.CmdLists[l]->CmdBuffer) {
            // Saved for callback commands too, so that entries and commands stay in step.
            kept_.push_back(cmd.ClipRect);
            if (cmd.UserCallback) continue;
            const PixelRect s = renderer_scissor(data, cmd.ClipRect).intersected(area);
            if (s.empty()) {
                cmd.ClipRect = ImVec4(off.x, off.y, off.x, off.y);  // skipped
                continue;
            }
            // Fractions that the renderer's truncations take to exactly these
            // pixels: x = s.x0, width = s.x1 - s.x0, and rows s.y0 to s.y1.
            cmd.ClipRect = ImVec4(off.x + (float(s.x0) + 0.25f) / scale.x, off.y + (float(s.y0) - 0.75f) / scale.y,
                                  off.x + (float(s.x1) + 0.75f) / scale.x, off.y + (float(s.y1) - 0.25f) / scale.y);
        }
    }
}

// Restores by walking the commands in the constructor's order, so the draw data must outlive this
// object and its lists must not gain or lose commands meanwhile.
ClipToArea::~ClipToArea() {
    std::size_t i = 0;
    for (int l = 0; l < data_.CmdListsCount; ++l)
        for (ImDrawCmd& cmd : data_.CmdLists[l]->CmdBuffer) cmd.ClipRect = kept_[i++];
}

}  // namespace kivo::shell
