/*
 * Checks the structure of an MP4 by walking its boxes, and keeps nothing of what it reads. The
 * top-level scan steps from box to box, refuses fragmented files and passes the movie box to
 * walk_boxes, which descends by recursion into the box types it knows. Inside the movie box each
 * child must end within its parent, so a bad size is caught at the level where it occurs. Reads go
 * through one buffered window, which makes the many small header reads cheap.
 */
#include "player/mp4_boxes.hpp"

#include <algorithm>
#include <limits>

namespace kivo::player {
namespace {

constexpr std::uint64_t kNoLimit = std::numeric_limits<std::uint64_t>::max();

// a + b <= limit, without overflowing.
bool fits(std::uint64_t a, std::uint64_t b, std::uint64_t limit) { return b <= limit && a <= limit - b; }

// Reads the children of a box one after another up to its end, handing each
// to `visit`.
template <typename Visit>
Result<void> each_child(BufferedReader& file, std::uint64_t from, std::uint64_t end, Visit&& visit) {
    // Always moves forward, because read_box_header refuses a size smaller than the header.
    // Leftover bytes too few for a header are an error.
    for (std::uint64_t pos = from; pos < end;) {
        auto child = read_box_header(file, pos, end);
        if (!child) return fail(child.error());
        if (auto r = visit(*child); !r) return r;
        pos = child->end;
    }
    return {};
}

// The containers whose children are walked in turn, and which of them.
bool walks_child(std::uint32_t parent, std::uint32_t child) {
    struct Edge {
        std::uint32_t parent, child;
    };
    // A child not listed here still has its header checked by each_child, but its body is not
    // entered.
    static constexpr Edge kEdges[] = {
        {fourcc("moov"), fourcc("trak")}, {fourcc("moov"), fourcc("mvex")}, {fourcc("moov"), fourcc("meta")},
        {fourcc("moov"), fourcc("udta")}, {fourcc("trak"), fourcc("edts")}, {fourcc("trak"), fourcc("mdia")},
        {fourcc("trak"), fourcc("meta")}, {fourcc("mdia"), fourcc("minf")}, {fourcc("minf"), fourcc("stbl")},
        {fourcc("minf"), fourcc("dinf")}, {fourcc("dinf"), fourcc("dref")}, {fourcc("stbl"), fourcc("stsd")},
        {fourcc("udta"), fourcc("meta")},
    };
    // The literal is split after \xA9 because a hex escape takes in every hex digit that follows,
    // and the d and a of "day" are hex digits.
    if (parent == fourcc("ilst"))
        return child == fourcc("desc") || child == fourcc("covr") || child == fourcc("\xA9" "day") ||
               child == fourcc("\xA9" "nam");
    return std::any_of(std::begin(kEdges), std::end(kEdges),
                       [&](const Edge& e) { return e.parent == parent && e.child == child; });
}

bool is_container(std::uint32_t type) {
    static constexpr std::uint32_t kContainers[] = {
        fourcc("moov"), fourcc("trak"), fourcc("mdia"), fourcc("minf"), fourcc("dinf"), fourcc("stbl"),
        fourcc("udta"), fourcc("ilst"), fourcc("mvex"), fourcc("desc"), fourcc("covr"), fourcc("\xA9" "day"),
        fourcc("\xA9" "nam"),
    };
    return std::find(std::begin(kContainers), std::end(kContainers), type) != std::end(kContainers);
}

// A box whose one child sits at a fixed place in its body, read only when the
// body is long enough to hold it.
struct FixedChild {
    std::uint32_t type;
    std::uint64_t at;        // body offset of the child's header
    std::uint64_t min_body;  // shorter bodies are not looked into
    bool walked;
};
// Each min_body is the child's offset plus 8, the room for its header. In stsd the version and the
// entry count fill the first 8 bytes, and only the first entry is looked into. The sample entries
// have their fixed fields first, 78 bytes for video and 28 for audio, and the box after them has
// just its header checked.
constexpr FixedChild kFixedChildren[] = {
    {fourcc("stsd"), 8, 16, true},  {fourcc("avc1"), 78, 86, false}, {fourcc("hev1"), 78, 86, false},
    {fourcc("vp09"), 78, 86, false}, {fourcc("mp4a"), 28, 36, false}, {fourcc("edts"), 0, 8, false},
};

Result<void> walk_dref(BufferedReader& file, const BoxHeader& box) {
    if (box.body_size() < 8) return fail("a data reference box is too small");
    auto count = read_be_u32_at(file, box.body_start + 4);
    if (!count) return fail(count.error());
    std::uint64_t pos = box.body_start + 8;
    // Stops at the count or at the end of the box, whichever comes first, so an inflated count
    // can't lead outside it.
    for (std::uint32_t i = 0; i < *count && pos < box.end; ++i) {
        auto entry = read_box_header(file, pos, box.end);
        if (!entry) return fail(entry.error());
        pos = entry->end;
    }
    return {};
}

}  // namespace

std::string fourcc_text(std::uint32_t type) {
    std::string text;
    for (int shift = 24; shift >= 0; shift -= 8) {
        const char c = char(type >> shift);
        // A byte outside printable ASCII becomes a question mark, so the type © n a m gives
        // "?nam".
        text += (c >= 0x20 && c < 0x7F) ? c : '?';
    }
    return text;
}

Result<void> BufferedReader::read(std::uint64_t pos, std::span<std::uint8_t> out) {
    // A request larger than the window goes straight to the source and leaves the window as it is.
    if (out.size() > window_.size()) return source_.read_exact(pos, out);
    // The first test keeps the subtraction in the second from wrapping below zero.
    if (pos < window_start_ || pos - window_start_ + out.size() > window_size_) {
        if (pos >= source_.length()) return fail("the file ends early");
        const std::size_t take = std::size_t(std::min<std::uint64_t>(window_.size(), source_.length() - pos));
        // Marked empty before the read, as a failed one may have overwritten part of the bytes;
        // the old range must not be served after that.
        window_size_ = 0;
        if (auto r = source_.read_exact(pos, std::span(window_).first(take)); !r) return r;
        window_start_ = pos;
        window_size_ = take;
        // Four bytes asked for two bytes before the end of the file load a window of 2 and fail
        // here, with the window still valid for smaller reads.
        if (out.size() > take) return fail("the file ends early");
    }
    std::copy_n(window_.begin() + std::ptrdiff_t(pos - window_start_), out.size(), out.begin());
    return {};
}

// Takes at most 8 bytes, the size of the array. The first byte is the highest: 00 00 01 2C gives
// 300.
Result<std::uint64_t> BufferedReader::be(std::uint64_t pos, int bytes) {
    std::array<std::uint8_t, 8> b{};
    if (auto r = read(pos, std::span(b).first(std::size_t(bytes))); !r) return fail(r.error());
    std::uint64_t v = 0;
    for (int i = 0; i < bytes; ++i) v = v << 8 | b[std::size_t(i)];
    return v;
}

Result<std::uint32_t> read_be_u32_at(BufferedReader& file, std::uint64_t pos) {
    auto v = file.be(pos, 4);
    if (!v) return fail(v.error());
    return std::uint32_t(*v);
}

Result<BoxHeader> read_box_header(BufferedReader& file, std::uint64_t pos, std::uint64_t parent_end) {
    if (!fits(pos, 8, parent_end)) return fail("a box at byte {} runs past its parent", pos);
    auto size = file.be(pos, 4);
    if (!size) return fail(size.error());
    auto type = read_be_u32_at(file, pos + 4);
    if (!type) return fail(type.error());
    std::uint64_t header = 8;
    // A size of 1 means that the real size follows the type as 64 bits, which makes the header 16
    // bytes long.
    if (*size == 1) {
        if (!fits(pos, 16, parent_end)) return fail("a box at byte {} runs past its parent", pos);
        size = file.be(pos + 8, 8);
        if (!size) return fail(size.error());
        header = 16;
    }
    // In the format a size of 0 means up to the end of the file; prescan_top_level deals with that
    // before it calls here, so inside a parent it is an error.
    if (*size == 0) return fail("a box at byte {} has no size", pos);
    if (*size < header) return fail("a box at byte {} is smaller than its header", pos);
    // Also keeps the sums below from overflowing, even when the caller sets no limit. A box at 100
    // with size 24 has its body at 108 and its end at 124.
    if (!fits(pos, *size, parent_end)) return fail("a box at byte {} runs past its parent", pos);
    return BoxHeader{pos + header, pos + *size, *type};
}

Result<void> read_meta_box(BufferedReader& file, std::uint64_t body_start, std::uint64_t end) {
    if (end - body_start < 8) return fail("a metadata box is too small");
    auto version = read_be_u32_at(file, body_start);
    if (!version) return fail(version.error());
    auto second = read_be_u32_at(file, body_start + 4);
    if (!second) return fail(second.error());
    // Metadata comes in two layouts. One starts with a version word of 0, so its children begin 4
    // bytes in. The other has no such word: its first 4 bytes are the size of the first child,
    // which is recognised by the type hdlr right after.
    std::uint64_t children = body_start;
    if (*version == 0)
        children = body_start + 4;
    else if (*second != fourcc("hdlr"))
        return fail("a metadata box has an unknown version");
    std::uint32_t handler = 0;
    // The handler is looked for in a pass of its own, so the item list is treated the same whether
    // it stands before or after it. The handler type follows two 4-byte fields, hence offset 8 and
    // a body of at least 12.
    auto heads = each_child(file, children, end, [&](const BoxHeader& child) -> Result<void> {
        if (child.box_type != fourcc("hdlr") || child.body_size() < 12) return {};
        auto type = read_be_u32_at(file, child.body_start + 8);
        if (!type) return fail(type.error());
        handler = *type;
        return {};
    });
    if (!heads) return heads;
    if (handler != fourcc("mdir")) return {};
    return each_child(file, children, end, [&](const BoxHeader& child) -> Result<void> {
        return child.box_type == fourcc("ilst") ? walk_boxes(file, child) : Result<void>{};
    });
}

// The special layouts come first, then the plain containers, then the boxes with one child at a
// fixed place. Any other type counts as a leaf and passes unread.
Result<void> walk_boxes(BufferedReader& file, const BoxHeader& box) {
    if (box.box_type == fourcc("meta")) return read_meta_box(file, box.body_start, box.end);
    if (box.box_type == fourcc("dref")) return walk_dref(file, box);
    if (is_container(box.box_type))
        return each_child(file, box.body_start, box.end, [&](const BoxHeader& child) -> Result<void> {
            return walks_child(box.box_type, child.box_type) ? walk_boxes(file, child) : Result<void>{};
        });
    for (const FixedChild& fixed : kFixedChildren) {
        if (fixed.type != box.box_type) continue;
        // A body too short for the child is accepted as having none.
        if (box.body_size() < fixed.min_body) return {};
        auto child = read_box_header(file, box.body_start + fixed.at, box.end);
        if (!child) return fail(child.error());
        return fixed.walked ? walk_boxes(file, *child) : Result<void>{};
    }
    return {};
}

Result<void> prescan_top_level(BufferedReader& file) {
    const std::uint64_t length = file.length();
    for (std::uint64_t pos = 0; pos < length;) {
        auto size = file.be(pos, 4);
        if (!size) return fail(size.error());
        if (auto type = file.be(pos + 4, 4); !type) return fail(type.error());
        // Such a box reaches to the end of the file, so nothing can follow it.
        if (*size == 0) break;
        // With no limit given, a box other than the movie box may claim to run past the end of the
        // file; the loop then simply ends.
        auto box = read_box_header(file, pos, kNoLimit);
        if (!box) return fail(box.error());
        if (box->box_type == fourcc("moov")) {
            if (box->end > length) return fail("the movie box runs past the end of the file");
            if (auto r = walk_boxes(file, *box); !r) return r;
        } else if (box->box_type == fourcc("moof")) {
            return fail("fragmented MP4s aren't supported");
        }
        pos = box->end;
    }
    return {};
}

}  // namespace kivo::player
