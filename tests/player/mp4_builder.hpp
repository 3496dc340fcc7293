#pragma once
// Tiny MP4 files built box by box, so a test can state exactly which table
// holds what, including tables no writer would make.

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "recorder/mp4_boxes.hpp"

namespace kivo::player::test {

using Bytes = std::vector<std::uint8_t>;
using Runs = std::vector<std::pair<std::uint32_t, std::uint32_t>>;  // (count, value) or (first_chunk, per_chunk)

struct TrackShape {
    std::uint32_t track_id = 1;
    std::string handler = "vide";
    std::uint32_t time_scale = 30;
    std::uint16_t width = 64, height = 48;
    std::string entry = "avc1";
    std::uint8_t nal_length_size = 4;
    std::vector<Bytes> sps{{0x67, 0x42, 0x00, 0x1E}};
    std::vector<Bytes> pps{{0x68, 0xCE, 0x38, 0x80}};
    Runs stts{{3, 1}};
    std::optional<Runs> ctts;
    std::optional<std::vector<std::uint32_t>> stss;
    Runs stsc{{1, 1}};
    std::uint32_t sample_size = 0;
    std::vector<std::uint32_t> sizes{10, 20, 30};
    std::optional<std::uint32_t> stsz_count;  // default: sizes.size()
    std::vector<std::uint64_t> chunks{0, 10, 30};  // offsets into the media data
    bool co64 = false;
    bool no_chunk_offsets = false;
    std::optional<std::uint32_t> stco_count;  // default: chunks.size()
    Bytes stbl_extra;                          // raw boxes put at the end of the sample table
};

struct FileShape {
    Bytes media = media_of(60);  // the media data's payload
    std::vector<TrackShape> tracks{TrackShape{}};
    Bytes moov_extra;  // raw bytes at the end of the movie box
    Bytes tail;        // raw bytes after the movie box

    static Bytes media_of(std::size_t n) {
        Bytes b(n);
        for (std::size_t i = 0; i < n; ++i) b[i] = std::uint8_t(i * 7 + 1);
        return b;
    }
};

// Where the media data's payload starts in a built file.
inline constexpr std::uint64_t kMediaStart = 24 + 8;  // the ftyp box, then the mdat header

inline void runs_box(recorder::BoxWriter& w, const char* type, const Runs& runs, int fields = 2) {
    w.begin_full(type, 0, 0);
    w.u32(std::uint32_t(runs.size()));
    for (auto [a, b] : runs) {
        w.u32(a);
        w.u32(b);
        if (fields == 3) w.u32(1);
    }
    w.end();
}

inline void track_box(recorder::BoxWriter& w, const TrackShape& t) {
    w.begin("trak");
    w.begin_full("tkhd", 0, 3);
    w.zeros(8);
    w.u32(t.track_id);
    w.zeros(68);
    w.end();
    w.begin("mdia");
    w.begin_full("mdhd", 0, 0);
    w.zeros(8);
    w.u32(t.time_scale);
    w.zeros(8);
    w.end();
    w.begin_full("hdlr", 0, 0);
    w.u32(0);
    w.fourcc(t.handler);
    w.zeros(13);
    w.end();
    w.begin("minf");
    w.begin("stbl");
    w.begin_full("stsd", 0, 0);
    w.u32(1);
    w.begin(t.entry);
    w.zeros(6);
    w.u16(1);
    w.zeros(16);
    w.u16(t.width);
    w.u16(t.height);
    w.zeros(50);
    w.begin("avcC");
    w.u8(1);
    w.u8(0x42);
    w.u8(0);
    w.u8(0x1E);
    w.u8(0xFC | (t.nal_length_size - 1));
    w.u8(0xE0 | std::uint32_t(t.sps.size()));
    for (const Bytes& s : t.sps) {
        w.u16(std::uint32_t(s.size()));
        w.bytes(s);
    }
    w.u8(std::uint32_t(t.pps.size()));
    for (const Bytes& p : t.pps) {
        w.u16(std::uint32_t(p.size()));
        w.bytes(p);
    }
    w.end();  // avcC
    w.end();  // sample entry
    w.end();  // stsd
    runs_box(w, "stts", t.stts);
    if (t.ctts) runs_box(w, "ctts", *t.ctts);
    if (t.stss) {
        w.begin_full("stss", 0, 0);
        w.u32(std::uint32_t(t.stss->size()));
        for (std::uint32_t n : *t.stss) w.u32(n);
        w.end();
    }
    runs_box(w, "stsc", t.stsc, 3);
    w.begin_full("stsz", 0, 0);
    w.u32(t.sample_size);
    w.u32(t.stsz_count.value_or(std::uint32_t(t.sizes.size())));
    if (t.sample_size == 0)
        for (std::uint32_t s : t.sizes) w.u32(s);
    w.end();
    if (!t.no_chunk_offsets) {
        w.begin_full(t.co64 ? "co64" : "stco", 0, 0);
        w.u32(t.stco_count.value_or(std::uint32_t(t.chunks.size())));
        for (std::uint64_t c : t.chunks) t.co64 ? w.u64(kMediaStart + c) : w.u32(std::uint32_t(kMediaStart + c));
        w.end();
    }
    w.bytes(t.stbl_extra);
    w.end();  // stbl
    w.end();  // minf
    w.end();  // mdia
    w.end();  // trak
}

inline Bytes build_mp4(const FileShape& f) {
    recorder::BoxWriter w;
    w.begin("ftyp");
    w.fourcc("isom");
    w.u32(0x200);
    w.fourcc("isom");
    w.fourcc("avc1");
    w.end();
    w.begin("mdat");
    w.bytes(f.media);
    w.end();
    w.begin("moov");
    w.begin_full("mvhd", 0, 0);
    w.zeros(96);
    w.end();
    for (const TrackShape& t : f.tracks) track_box(w, t);
    w.bytes(f.moov_extra);
    w.end();
    Bytes file = w.data();
    file.insert(file.end(), f.tail.begin(), f.tail.end());
    return file;
}

// A raw box: the size, the type and the body.
inline Bytes raw_box(const std::string& type, const Bytes& body, std::optional<std::uint32_t> size = {}) {
    recorder::BoxWriter w;
    w.u32(size.value_or(std::uint32_t(8 + body.size())));
    w.fourcc(type);
    w.bytes(body);
    return w.data();
}

}  // namespace kivo::player::test
