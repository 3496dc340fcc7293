/*
 * Collects what a frame table is built from out of the file's first movie box, one Mp4Track per
 * trak box. read_mp4_tracks finds the movie box and gives each trak to read_children, which passes
 * the children that read_under admits to read_box; that either descends again or reads one table
 * or field into the track. A box the track lacks leaves its field at the default and is no error
 * here, since mp4_video.cpp decides whether the track can be played. A read that fails ends the
 * whole scan, even in a track that isn't video.
 */
#include "player/mp4_tracks.hpp"

#include <limits>

#include "player/mp4_video.hpp"

namespace kivo::player {
namespace {

// A full box's entry table: version and flags, then fields, then `count`
// entries of `entry_bytes` each starting at `first`.
struct Table {
    std::uint64_t first = 0;
    std::uint32_t count = 0;
};

// `count_at` is the offset of the count in the box body, and the entries start right after its
// four bytes. Callers index from `first` without further bounds checks, so the count must be
// proven to fit here.
Result<Table> table_of(BufferedReader& file, const BoxHeader& box, std::uint64_t count_at, std::uint64_t entry_bytes) {
    const std::string name = fourcc_text(box.box_type);
    if (box.body_size() < count_at + 4) return fail("the {} box is too small", name);
    auto count = read_be_u32_at(file, box.body_start + count_at);
    if (!count) return fail(count.error());
    const std::uint64_t first = box.body_start + count_at + 4;
    // Dividing the room left, rather than multiplying the count, keeps a huge count from
    // overflowing. A body of 24 bytes with its count at 4 leaves 16 bytes, so at 8 bytes an entry
    // a count of 2 passes and 3 is refused.
    if (*count > (box.end - first) / entry_bytes)
        return fail("the {} box lists {} entries, more than it holds", name, *count);
    // A big enough box can truly hold more entries than this, so the limit also caps what
    // read_entries reserves.
    if (*count > kMaxFrames) return fail("the {} box lists {} entries, more than a video can have", name, *count);
    return Table{first, *count};
}

// `read_entry` gets the entry's index and returns a Result. The first failure drops the entries
// read so far, so a caller gets the whole table or an error.
template <typename T, typename Read>
Result<std::vector<T>> read_entries(const Table& table, Read&& read_entry) {
    std::vector<T> entries;
    entries.reserve(table.count);
    for (std::uint32_t i = 0; i < table.count; ++i) {
        auto entry = read_entry(i);
        if (!entry) return fail(entry.error());
        entries.push_back(*entry);
    }
    return entries;
}

// Each entry is a 32-bit count and a 32-bit value. With `signed_values` the value 0xFFFFFFFF
// becomes -1, as composition offsets need; without it, it stays 4294967295, so a decode delta is
// never negative.
Result<std::vector<TimeRun>> read_time_runs(BufferedReader& file, const BoxHeader& box, bool signed_values) {
    auto table = table_of(file, box, 4, 8);
    if (!table) return fail(table.error());
    return read_entries<TimeRun>(*table, [&](std::uint32_t i) -> Result<TimeRun> {
        auto count = read_be_u32_at(file, table->first + 8ull * i);
        if (!count) return fail(count.error());
        auto value = read_be_u32_at(file, table->first + 8ull * i + 4);
        if (!value) return fail(value.error());
        return TimeRun{*count, signed_values ? std::int64_t(std::int32_t(*value)) : std::int64_t(*value)};
    });
}

// `width` is both the entry size and the number of bytes read: 4 for stco and 8 for co64. Both
// come out as 64-bit offsets, so later code needs no case for either.
Result<std::vector<std::uint64_t>> read_offsets(BufferedReader& file, const BoxHeader& box, int width) {
    auto table = table_of(file, box, 4, std::uint64_t(width));
    if (!table) return fail(table.error());
    return read_entries<std::uint64_t>(*table,
                                       [&](std::uint32_t i) { return file.be(table->first + std::uint64_t(width) * i, width); });
}

// The common size is at 4, the sample count at 8 and the sizes from 12 on, a layout with one field
// more than table_of expects.
Result<void> read_stsz(BufferedReader& file, const BoxHeader& box, Mp4Track& track) {
    if (box.body_size() < 12) return fail("the stsz box is too small");
    auto size = read_be_u32_at(file, box.body_start + 4);
    if (!size) return fail(size.error());
    auto count = read_be_u32_at(file, box.body_start + 8);
    if (!count) return fail(count.error());
    track.sample_size = *size;
    track.sample_count = *count;
    // A common size means there is no list to read. With a count beyond the limits the list is
    // left unread but the count is kept, so that check_tables can refuse it with a message naming
    // the number.
    if (*size != 0 || *count > std::min<std::uint64_t>(kMaxFrames, file.length())) return {};
    // As many sizes as the box holds; a short table is refused with the others.
    const std::uint64_t first = box.body_start + 12;
    // With a count of 10 and 28 bytes left, 7 sizes are read, and check_tables then finds the list
    // shorter than the count. The cast loses nothing, as the count is at most kMaxFrames here.
    const auto held = std::uint32_t(std::min<std::uint64_t>(*count, (box.end - first) / 4));
    track.sizes.reserve(held);
    for (std::uint32_t i = 0; i < held; ++i) {
        auto entry = read_be_u32_at(file, first + 4ull * i);
        if (!entry) return fail(entry.error());
        track.sizes.push_back(*entry);
    }
    return {};
}

// The avcC record: parameter sets behind 16-bit lengths, all inside the box.
Result<AvcConfig> read_avcc(BufferedReader& file, const BoxHeader& box) {
    std::uint64_t pos = box.body_start;
    // Reads the next field and moves `pos` past it. `pos` never goes beyond box.end, which keeps
    // the subtraction from wrapping.
    auto next = [&](int bytes) -> Result<std::uint64_t> {
        if (box.end - pos < std::uint64_t(bytes)) return fail("the AVC configuration is cut short");
        auto v = file.be(pos, bytes);
        pos += std::uint64_t(bytes);
        return v;
    };
    // Appends `count` parameter sets to `out`. Each length is checked against the rest of the box
    // before its buffer is made; as lengths are 16 bits wide, a set is at most 65535 bytes.
    auto sets = [&](std::uint64_t count, std::vector<std::vector<std::uint8_t>>& out) -> Result<void> {
        for (std::uint64_t i = 0; i < count; ++i) {
            auto length = next(2);
            if (!length) return fail(length.error());
            if (box.end - pos < *length) return fail("the AVC configuration is cut short");
            std::vector<std::uint8_t> set(static_cast<std::size_t>(*length));
            if (auto r = file.read(pos, set); !r) return r;
            pos += *length;
            out.push_back(std::move(set));
        }
        return {};
    };
    AvcConfig config;
    auto head = next(4);  // version, profile, compatibility, level
    if (!head) return fail(head.error());
    auto length_size = next(1);
    if (!length_size) return fail(length_size.error());
    // The low two bits hold the length size minus one, so 0xFF gives 4 and 0xFD gives 2. The
    // result is from 1 to 4.
    config.nal_length_size = std::uint32_t(*length_size & 3) + 1;
    auto sps_count = next(1);
    if (!sps_count) return fail(sps_count.error());
    // Only the low five bits are the count: 0xE1 means one set. The picture set count below uses
    // its whole byte.
    if (auto r = sets(*sps_count & 0x1F, config.sps); !r) return fail(r.error());
    auto pps_count = next(1);
    if (!pps_count) return fail(pps_count.error());
    if (auto r = sets(*pps_count, config.pps); !r) return fail(r.error());
    return config;
}

// Reads only the first sample entry, which follows the version, flags and entry count. Anything
// but a full avc1 entry is left without error and with `avc` unset, because audio tracks come
// through here too; for the video track open_checked turns that into a refusal.
Result<void> read_stsd(BufferedReader& file, const BoxHeader& box, Mp4Track& track) {
    if (box.body_size() < 16) return {};
    auto entry = read_box_header(file, box.body_start + 8, box.end);
    if (!entry) return fail(entry.error());
    if (entry->box_type != fourcc("avc1") || entry->body_size() < 78) return {};
    // Width and height lie inside the entry's 78 fixed bytes, whose presence was checked above.
    // The entry's child boxes, avcC among them, start after those bytes.
    auto width = file.be(entry->body_start + 24, 2);
    if (!width) return fail(width.error());
    auto height = file.be(entry->body_start + 26, 2);
    if (!height) return fail(height.error());
    track.width = std::uint32_t(*width);
    track.height = std::uint32_t(*height);
    for (std::uint64_t pos = entry->body_start + 78; pos < entry->end;) {
        auto child = read_box_header(file, pos, entry->end);
        if (!child) return fail(child.error());
        if (child->box_type == fourcc("avcC")) {
            auto config = read_avcc(file, *child);
            if (!config) return fail(config.error());
            track.avc = std::move(*config);
        }
        pos = child->end;
    }
    // An empty configuration keeps this case apart from another codec: open_checked then reports a
    // missing sequence parameter set, not a track that isn't H.264.
    if (!track.avc) track.avc = AvcConfig{};  // an avc1 entry without its record has no parameter sets
    return {};
}

// A 32-bit field after the version and flags, or after 64-bit times in version 1.
Result<std::uint32_t> versioned_field(BufferedReader& file, const BoxHeader& box, std::uint64_t v0_at, std::uint64_t v1_at) {
    if (box.body_size() < 4) return fail("the {} box is too small", fourcc_text(box.box_type));
    auto version = file.be(box.body_start, 1);
    if (!version) return fail(version.error());
    // Version 1 stores two 64-bit times where version 0 has 32-bit ones, so a field after them
    // moves from 4 + 2 * 4 = 12 to 4 + 2 * 8 = 20.
    const std::uint64_t at = *version == 1 ? v1_at : v0_at;
    if (box.body_size() < at + 4) return fail("the {} box is too small", fourcc_text(box.box_type));
    return read_be_u32_at(file, box.body_start + at);
}

Result<void> read_box(BufferedReader& file, const BoxHeader& box, Mp4Track& track);

// The path down to the tables, and nothing else: a box of these types found
// anywhere else is not looked into, so nesting cannot run deep.
bool read_under(std::uint32_t parent, std::uint32_t child) {
    switch (child) {
        case fourcc("tkhd"):
        case fourcc("mdia"):
            return parent == fourcc("trak");
        case fourcc("mdhd"):
        case fourcc("hdlr"):
        case fourcc("minf"):
            return parent == fourcc("mdia");
        case fourcc("stbl"):
            return parent == fourcc("minf");
        // Every other type is let through under stbl only, and read_box ignores those it doesn't
        // know. A new container type needs its own case here as well as one in read_box.
        default:
            return parent == fourcc("stbl");
    }
}

// Goes over the boxes directly inside `box` and skips the ones not wanted. Together with read_box
// it recurses at most from trak through mdia and minf to stbl.
Result<void> read_children(BufferedReader& file, const BoxHeader& box, Mp4Track& track) {
    for (std::uint64_t pos = box.body_start; pos < box.end;) {
        auto child = read_box_header(file, pos, box.end);
        if (!child) return fail(child.error());
        if (read_under(box.box_type, child->box_type))
            if (auto r = read_box(file, *child, track); !r) return r;
        pos = child->end;
    }
    return {};
}

// Moves a value that was read into its field, or passes the error on and leaves the field as it
// was.
template <typename T>
Result<void> store(Result<T> value, T& into) {
    if (!value) return fail(value.error());
    into = std::move(*value);
    return {};
}
// Chosen for the optional fields, which end up set even when the table has no entries. That
// matters for stss: without the box every frame is a keyframe, with an empty one none is.
template <typename T>
Result<void> store(Result<T> value, std::optional<T>& into) {
    if (!value) return fail(value.error());
    into = std::move(*value);
    return {};
}

Result<void> read_box(BufferedReader& file, const BoxHeader& box, Mp4Track& track) {
    switch (box.box_type) {
        case fourcc("mdia"):
        case fourcc("minf"):
        case fourcc("stbl"):
            return read_children(file, box, track);
        case fourcc("tkhd"):
            return store(versioned_field(file, box, 12, 20), track.track_id);
        case fourcc("mdhd"):
            return store(versioned_field(file, box, 12, 20), track.time_scale);
        case fourcc("hdlr"):
            return store(versioned_field(file, box, 8, 8), track.handler);
        case fourcc("stsd"):
            return read_stsd(file, box, track);
        case fourcc("stts"):
            return store(read_time_runs(file, box, false), track.stts);
        case fourcc("ctts"):
            return store(read_time_runs(file, box, true), track.ctts);
        case fourcc("stss"): {
            auto table = table_of(file, box, 4, 4);
            if (!table) return fail(table.error());
            return store(read_entries<std::uint32_t>(*table,
                                                     [&](std::uint32_t i) { return read_be_u32_at(file, table->first + 4ull * i); }),
                         track.stss);
        }
        // Entries are 12 bytes, of which the first two fields are kept; the third is stepped over
        // by the stride.
        case fourcc("stsc"): {
            auto table = table_of(file, box, 4, 12);
            if (!table) return fail(table.error());
            return store(read_entries<ChunkRun>(*table,
                                                [&](std::uint32_t i) -> Result<ChunkRun> {
                                                    auto first = read_be_u32_at(file, table->first + 12ull * i);
                                                    if (!first) return fail(first.error());
                                                    auto per = read_be_u32_at(file, table->first + 12ull * i + 4);
                                                    if (!per) return fail(per.error());
                                                    return ChunkRun{*first, *per};
                                                }),
                         track.stsc);
        }
        case fourcc("stsz"):
            return read_stsz(file, box, track);
        case fourcc("stco"):
            return store(read_offsets(file, box, 4), track.stco);
        case fourcc("co64"):
            return store(read_offsets(file, box, 8), track.co64);
        default:
            return {};
    }
}

}  // namespace

// Expects prescan_top_level to have accepted the file, as open_checked makes sure.
Result<std::map<std::uint32_t, Mp4Track>> read_mp4_tracks(BufferedReader& file) {
    std::map<std::uint32_t, Mp4Track> tracks;
    for (std::uint64_t pos = 0; pos < file.length();) {
        auto size = file.be(pos, 4);
        if (!size) return fail(size.error());
        if (*size == 0) break;  // the last box, running to the end of the file
        // No parent bounds a top-level box, so the largest value stands in for the parent's end. A
        // box that ends past the file just ends the loop.
        auto box = read_box_header(file, pos, std::numeric_limits<std::uint64_t>::max());
        if (!box) return fail(box.error());
        if (box->box_type == fourcc("moov")) {
            for (std::uint64_t at = box->body_start; at < box->end;) {
                auto trak = read_box_header(file, at, box->end);
                if (!trak) return fail(trak.error());
                if (trak->box_type == fourcc("trak")) {
                    Mp4Track track;
                    if (auto r = read_children(file, *trak, track); !r) return fail(r.error());
                    // When two tracks share an id, the first one stays and the later one is
                    // dropped. A track without a tkhd box goes under id 0.
                    tracks.try_emplace(track.track_id, std::move(track));
                }
                at = trak->end;
            }
            return tracks;
        }
        pos = box->end;
    }
    return fail("the file has no movie box");
}

}  // namespace kivo::player
