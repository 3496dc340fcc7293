/*
 * Writes a guide and its pictures as one file of length-prefixed entries and reads such a file
 * back. Writing goes through pack_guide_entries, which hands pieces to a sink that fills either a
 * buffer or an atomically replaced file. Reading has two stages: index_guide_file finds where the
 * entries lie through a ReadAt callback, then read_guide parses the JSON entry and has a picture
 * made when a step names it. Lengths taken from the file are checked in the first stage, and the
 * second relies on that.
 */
#include "guide/packed_file.hpp"

#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>

#include <fmt/format.h>

#include "core/atomic_file.hpp"
#include "core/utf8.hpp"

namespace kivo::guide {

namespace {

// Longest entry name the reader accepts; it bounds the string allocated from a length field.
constexpr std::uint32_t kMaxNameLength = 255;

// Lowest byte first whatever the machine's byte order: 22 as a u32 becomes 16 00 00 00 in hex.
// `at` must have room for sizeof(T) bytes.
template <typename T>
void store_le(std::uint8_t* at, T v) {
    for (std::size_t i = 0; i < sizeof(T); ++i) at[i] = static_cast<std::uint8_t>(v >> (8 * i));
}

// The reverse of store_le. A byte is widened to T before the shift, because an int could not hold
// the upper half of a u64.
template <typename T>
T get_le(std::span<const std::uint8_t> bytes) {
    T v = 0;
    for (std::size_t i = 0; i < sizeof(T); ++i) v |= static_cast<T>(bytes[i]) << (8 * i);
    return v;
}

std::unexpected<Error> damaged(std::string cause) {
    return fail(Error(std::move(cause)).context("the guide file is damaged"));
}

}  // namespace

namespace {

// What comes before an entry's data: its name and the data's length.
std::vector<std::uint8_t> entry_head(std::string_view name, std::uint64_t data_size) {
    // Name length, name, data length: "guide.json" gives 4 + 10 + 8 = 22 bytes.
    std::vector<std::uint8_t> head(4 + name.size() + 8);
    store_le<std::uint32_t>(head.data(), static_cast<std::uint32_t>(name.size()));
    std::copy(name.begin(), name.end(), head.begin() + 4);
    store_le<std::uint64_t>(head.data() + 4 + name.size(), data_size);
    return head;
}

}  // namespace

// Appends a whole entry to a buffer, with the same head the streaming writer uses, so both give
// one layout.
void put_entry(std::vector<std::uint8_t>& out, std::string_view name, std::span<const std::uint8_t> data) {
    const std::vector<std::uint8_t> head = entry_head(name, data.size());
    out.insert(out.end(), head.begin(), head.end());
    out.insert(out.end(), data.begin(), data.end());
}

// Fixes the order of the file for both pack_guide_file and write_guide_file, which differ in the
// sink they pass. The first failure from the sink or from `progress` ends the packing; pieces
// already handed over are the sink's to discard.
Result<void> pack_guide_entries(const GuideDoc& doc, const WriteSink& sink, const SaveProgress& progress) {
    auto json = GuideFile::from_guide(doc).to_json_compact();
    if (!json) return fail(std::move(json.error()));
    const auto text = [](std::string_view t) { return std::as_bytes(std::span(t.data(), t.size())); };
    // Only an entry's name and length are copied; its data goes out as it lies.
    const auto put = [&](std::string_view name, std::span<const std::byte> data) -> Result<void> {
        const std::vector<std::uint8_t> head = entry_head(name, data.size());
        if (auto written = sink(std::as_bytes(std::span(head))); !written) return written;
        return sink(data);
    };
    if (auto written = sink(text(kPackedFirstLine)); !written) return written;
    if (auto written = put(kPackedGuideEntry, text(*json)); !written) return written;
    // Steps may share a picture; it is written once, under a name made from its hash.
    const std::vector<ShotRef> shots = distinct_shots(doc.steps);
    for (std::size_t i = 0; i < shots.size(); ++i) {
        // Asked before the picture goes out, so with 3 pictures it is told 0, 1 and 2 done, not 3.
        if (auto go_on = keep_saving(progress, i, shots.size()); !go_on) return go_on;
        if (auto written = put(shot_file_name(shots[i]->hash), std::as_bytes(std::span(shots[i]->png))); !written)
            return written;
    }
    return {};
}

Result<std::vector<std::uint8_t>> pack_guide_file(const GuideDoc& doc) {
    std::vector<std::uint8_t> out;
    auto packed = pack_guide_entries(doc, [&](std::span<const std::byte> piece) -> Result<void> {
        const auto* data = reinterpret_cast<const std::uint8_t*>(piece.data());
        out.insert(out.end(), data, data + piece.size());
        return {};
    });
    if (!packed) return fail(std::move(packed.error()));
    return out;
}

Result<void> write_guide_file(const std::filesystem::path& target, const GuideDoc& doc, const SaveProgress& progress) {
    return write_file_atomically(target, [&](const WriteSink& sink) { return pack_guide_entries(doc, sink, progress); });
}

// Walks from head to head and skips over the data. `at` never passes `size`, because a step
// forward is first compared with left(). That keeps the unsigned subtraction in left() from
// wrapping and meets ReadAt's condition that the range lies inside the file.
Result<PackedIndex> index_guide_file(std::uint64_t size, const ReadAt& read_at) {
    std::uint8_t first[kPackedFirstLine.size()];
    if (size < sizeof first || !read_at(0, first) ||
        std::memcmp(first, kPackedFirstLine.data(), kPackedFirstLine.size()) != 0)
        return fail("this isn't a Kivo guide file");
    PackedIndex index;
    std::uint64_t at = sizeof first;
    auto left = [&] { return size - at; };
    // Moves `at` past the number after a good read; the caller must have checked that sizeof(T)
    // bytes remain.
    auto read_le = [&]<typename T>(T& v) -> Result<void> {
        std::uint8_t raw[sizeof(T)];
        if (auto got = read_at(at, raw); !got) return got;
        v = get_le<T>(raw);
        at += sizeof(T);
        return {};
    };
    // Fewer than 4 bytes can't hold a name length and end the walk quietly. With 4 or more, a full
    // entry must follow or the reading fails.
    while (left() >= 4) {
        std::uint32_t name_length = 0;
        if (auto got = read_le(name_length); !got) return fail(std::move(got.error()));
        if (name_length > kMaxNameLength) return damaged(fmt::format("an entry name of {} bytes", name_length));
        if (left() < name_length) return fail("the guide file is cut short");
        std::string name(name_length, '\0');
        if (auto got = read_at(at, std::span(reinterpret_cast<std::uint8_t*>(name.data()), name.size())); !got)
            return fail(std::move(got.error()));
        at += name_length;
        if (!is_utf8(name)) return damaged("an entry name is not UTF-8");
        if (left() < 8) return fail("the guide file is cut short");
        std::uint64_t data_length = 0;
        if (auto got = read_le(data_length); !got) return fail(std::move(got.error()));
        // Compared with what remains rather than added to `at`, as a length near the u64 maximum
        // would wrap the sum.
        if (left() < data_length) return fail("the guide file is cut short");
        index.insert_or_assign(std::move(name), PackedEntry{at, data_length});
        at += data_length;
    }
    return index;
}

Result<PackedEntries> unpack_guide_file(std::span<const std::uint8_t> bytes) {
    // The copy needs no bounds check of its own: index_guide_file asks for ranges inside
    // bytes.size().
    auto index = index_guide_file(bytes.size(), [&](std::uint64_t offset, std::span<std::uint8_t> out) -> Result<void> {
        std::memcpy(out.data(), bytes.data() + offset, out.size());
        return {};
    });
    if (!index) return fail(std::move(index.error()));
    PackedEntries entries;
    for (const auto& [name, entry] : *index)
        entries.emplace(name, bytes.subspan(static_cast<std::size_t>(entry.offset), static_cast<std::size_t>(entry.size)));
    return entries;
}

// The width is widened before the product, so two 32-bit sides can't overflow it. Both tests
// count: 8000 × 8000 is exactly 64,000,000 and passes, while 16384 × 16384 has sides within the
// default limit but about 268 million pixels and is refused.
Result<void> check_step_picture(const Shot& shot, const PictureLimit& limit) {
    const std::uint64_t pixels = std::uint64_t(shot.width) * shot.height;
    if (shot.width <= limit.max_side && shot.height <= limit.max_side && pixels <= kMostStepPixels) return {};
    return fail(Error(fmt::format("the picture is {} \u00d7 {} pixels, larger than any screen (at most {} pixels a "
                                  "side and {} megapixels)",
                                  shot.width, shot.height, limit.max_side, kMostStepPixels / 1'000'000))
                    .context("reading a screenshot"));
}

namespace {

// A picture made from its bytes, refused when it is larger than a screen.
Result<ShotRef> step_picture(std::vector<std::uint8_t> png, const PictureLimit& limit) {
    // The picture object comes first, as the sides to check are read from it.
    auto shot = Shot::from_png(std::move(png));
    if (!shot) return shot;
    if (auto fits = check_step_picture(**shot, limit); !fits) return fail(std::move(fits.error()));
    return shot;
}

Error not_in_the_file(const std::string& name) {
    return Error("not in the file").context(fmt::format("screenshot {} is missing", name));
}

// The picture of a named entry, made once however many steps name it.
template <typename Entries, typename Make>
Result<ShotRef> cached_shot(ShotCache& cache, const Entries& entries, const std::string& name, const Make& make) {
    // A failure is not cached, so a later request for the name tries again. `Entries` may map to
    // bytes or to file positions; `make` knows which.
    if (auto it = cache.find(name); it != cache.end()) return it->second;
    auto entry = entries.find(name);
    if (entry == entries.end()) return fail(not_in_the_file(name));
    auto shot = make(entry->second);
    if (shot) cache.emplace(name, *shot);
    return shot;
}

// Reads "guide.json" and gives the guide it holds, its pictures made by `shot_of`.
template <typename Entries, typename BytesOf, typename ShotOf>
Result<GuideDoc> read_guide(const Entries& entries, const BytesOf& bytes_of, const ShotOf& shot_of) {
    // The map's std::less<> lets a string_view be looked up without building a string.
    auto json_entry = entries.find(kPackedGuideEntry);
    if (json_entry == entries.end()) return fail("the guide file has no guide in it");
    Result<std::string> json = bytes_of(json_entry->second);
    if (!json) return fail(std::move(json.error()));
    auto file = GuideFile::from_json(*json);
    if (!file) return fail(std::move(file.error()).context("reading the guide"));
    // The text has served once it is parsed; letting it go here keeps it from taking up memory
    // while the pictures are made.
    json->clear();
    json->shrink_to_fit();
    // Lasts for one reading, so steps that name the same picture get the same ShotRef.
    ShotCache cache;
    return file->into_doc([&](const std::string& name) { return cached_shot(cache, entries, name, shot_of); });
}

}  // namespace

Result<ShotRef> load_packed_shot(ShotCache& cache, const PackedEntries& entries, const std::string& name) {
    // The entry is a view into the file's buffer, so its bytes are copied for the picture.
    return cached_shot(cache, entries, name, [](std::span<const std::uint8_t> data) {
        return Shot::from_png(std::vector<std::uint8_t>(data.begin(), data.end()));
    });
}

// The entries are views into `bytes`, which must stay alive until this returns; the text and the
// pictures are made from copies.
Result<GuideDoc> read_packed_guide(std::span<const std::uint8_t> bytes, const PictureLimit& limit) {
    auto entries = unpack_guide_file(bytes);
    if (!entries) return fail(std::move(entries.error()));
    using Data = std::span<const std::uint8_t>;
    return read_guide(
        *entries, [](const Data& data) -> Result<std::string> { return std::string(data.begin(), data.end()); },
        [&](const Data& data) { return step_picture(std::vector<std::uint8_t>(data.begin(), data.end()), limit); });
}

// Indexes the file, then reads the entries asked for, through one descriptor kept open for the
// whole call.
Result<GuideDoc> read_guide_file(const std::filesystem::path& file, const PictureLimit& limit) {
    std::uint64_t size = 0;
    auto fd = open_regular_file(file, kMaxGuideFileBytes, size);
    if (!fd) return fail(std::move(fd.error()).context(fmt::format("reading {}", file.string())));
    const ReadAt read_at = [&](std::uint64_t offset, std::span<std::uint8_t> out) -> Result<void> {
        std::size_t done = 0;
        while (done < out.size()) {
            // pread may give fewer bytes than asked, so the loop goes on from there: with 60 of
            // 100 read, the next call asks for 40 at offset + 60. An interrupted call is repeated.
            // The position is passed in, so reads don't depend on one another's order.
            const ssize_t n = ::pread(fd->get(), out.data() + done, out.size() - done, off_t(offset + done));
            if (n < 0 && errno == EINTR) continue;
            if (n < 0) return fail(Error(std::strerror(errno)).context(fmt::format("reading {}", file.string())));
            // The file shrank while it was read.
            if (n == 0) return fail("the guide file is cut short");
            done += std::size_t(n);
        }
        return {};
    };
    auto index = index_guide_file(size, read_at);
    if (!index) return fail(std::move(index.error()));
    // The index held the size to the bytes left in the file, so this allocation can't exceed the
    // file's size. `out` is a string for the JSON and a byte vector for a picture.
    auto read_entry = [&](const PackedEntry& entry, auto& out) -> Result<void> {
        out.resize(static_cast<std::size_t>(entry.size));
        return read_at(entry.offset, std::span(reinterpret_cast<std::uint8_t*>(out.data()), out.size()));
    };
    return read_guide(
        *index,
        [&](const PackedEntry& entry) -> Result<std::string> {
            std::string text;
            if (auto got = read_entry(entry, text); !got) return fail(std::move(got.error()));
            return text;
        },
        [&](const PackedEntry& entry) -> Result<ShotRef> {
            std::vector<std::uint8_t> png;
            if (auto got = read_entry(entry, png); !got) return fail(std::move(got.error()));
            return step_picture(std::move(png), limit);
        });
}

}  // namespace kivo::guide
