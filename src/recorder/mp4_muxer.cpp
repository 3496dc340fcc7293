/*
 * Writes a single-track H.264 MP4 through a callback that takes a file offset, so it must accept
 * writes to earlier positions. Opening lays down the file type, an empty "free" box and a
 * media-data header with a provisional size. Samples are then appended at `end_` while their
 * offsets, sizes, durations and keyframe numbers collect in memory. Closing corrects the
 * media-data size and puts the movie box, built from those tables, after the last sample. The
 * track has to be added before parameter sets or samples, and both parameter sets must be there by
 * the time of closing.
 */
#include "recorder/mp4_muxer.hpp"

#include <algorithm>
#include <limits>
#include <string_view>
#include <new>

#include "recorder/mp4_boxes.hpp"

namespace kivo::recorder {
namespace {

constexpr int kTrackId = 1;
constexpr std::uint32_t kLanguageUnd = 0x55C4;  // "und" packed as three 5-bit letters
// An 8-byte box header, brand, version and four compatible brands: 8 + 4 + 4 + 16. It must match
// what `open` writes, as the offsets below build on it.
constexpr std::uint64_t kFileTypeSize = 32;
// A "free" box that becomes a 64-bit media-data header when the data passes 4 GiB.
constexpr std::uint64_t kWideHeaderAt = kFileTypeSize;
constexpr std::uint64_t kMediaHeaderAt = kFileTypeSize + 8;
constexpr std::uint64_t kMediaDataAt = kMediaHeaderAt + 8;
// Fixed-point identity: 0x10000 is 1.0 in 16.16, while the last entry is 1.0 in 2.30.
constexpr std::uint32_t kUnityMatrix[9] = {0x10000, 0, 0, 0, 0x10000, 0, 0, 0, 0x40000000};

void matrix(BoxWriter& w) {
    for (std::uint32_t v : kUnityMatrix) w.u32(v);
}

// The profiles for which the avcC record carries the extra chroma and bit-depth fields.
bool is_high_profile(std::uint8_t profile) {
    return profile == 100 || profile == 110 || profile == 122 || profile == 244 || profile == 44 ||
           profile == 83 || profile == 86 || profile == 118 || profile == 128;
}

void avc_config(BoxWriter& w, std::span<const std::uint8_t> sps, std::span<const std::uint8_t> pps) {
    w.begin("avcC");
    w.u8(1);
    w.u8(sps[1]);  // profile, its compatibility flags and level, as the SPS states them
    w.u8(sps[2]);
    w.u8(sps[3]);
    // The low two bits hold the prefix length minus one. Samples are stored exactly as passed in,
    // so callers must already supply them with such prefixes.
    w.u8(0xFF);  // 4-byte length prefixes
    w.u8(0xE1);  // one SPS
    w.u16(std::uint32_t(sps.size()));
    w.bytes(sps);
    w.u8(1);
    w.u16(std::uint32_t(pps.size()));
    w.bytes(pps);
    if (is_high_profile(sps[1])) {
        // The encoder is fed 8-bit 4:2:0 pictures only.
        w.u8(0xFC | 1);  // chroma_format_idc 1
        w.u8(0xF8 | 0);  // bit_depth_luma_minus8
        w.u8(0xF8 | 0);  // bit_depth_chroma_minus8
        w.u8(0);         // no SPS extensions
    }
    w.end();
}

void sample_entry(BoxWriter& w, std::uint32_t width, std::uint32_t height, std::span<const std::uint8_t> sps,
                  std::span<const std::uint8_t> pps) {
    w.begin_full("stsd", 0, 0);
    w.u32(1);
    w.begin("avc1");
    w.zeros(6);
    w.u16(1);  // data reference index
    w.zeros(16);
    w.u16(width);
    w.u16(height);
    w.u32(0x00480000);  // 72 dpi both ways
    w.u32(0x00480000);
    w.u32(0);
    w.u16(1);  // one frame per sample
    w.zeros(32);  // no compressor name
    // Colour depth 24, followed by -1 for no colour table.
    w.u16(0x0018);
    w.u16(0xFFFF);
    avc_config(w, sps, pps);
    w.end();
    w.end();
}

}  // namespace

std::unique_ptr<Mp4Muxer> Mp4Muxer::open(Mp4WriteFn write, void* context) {
    std::unique_ptr<Mp4Muxer> muxer(new (std::nothrow) Mp4Muxer(write, context));
    if (!muxer) return nullptr;
    BoxWriter head;
    head.begin("ftyp");
    head.fourcc("isom");
    head.u32(0x200);
    for (const char* brand : {"isom", "iso2", "avc1", "mp41"}) head.fourcc(brand);
    head.end();
    head.u32(8);
    head.fourcc("free");
    // A valid empty box until `close` writes the real size over it.
    head.u32(8);
    head.fourcc("mdat");
    // A failed write shows in the callback's own record; the file goes on.
    muxer->write(0, head.data());
    muxer->end_ = kMediaDataAt;
    return muxer;
}

int Mp4Muxer::write(std::uint64_t offset, std::span<const std::uint8_t> bytes) {
    if (offset > std::uint64_t(std::numeric_limits<std::int64_t>::max())) return kMp4WriteFailed;
    return write_(std::int64_t(offset), bytes.data(), bytes.size(), context_) == 0 ? kMp4Ok : kMp4WriteFailed;
}

int Mp4Muxer::add_track(std::uint32_t time_scale, std::uint32_t width, std::uint32_t height) {
    // The limit of 0xFFFF comes from the 16-bit sides in the sample entry and the 16.16 ones in
    // the track header.
    if (has_track_ || time_scale == 0 || width == 0 || height == 0 || width > 0xFFFF || height > 0xFFFF)
        return kMp4BadTrack;
    has_track_ = true;
    time_scale_ = time_scale;
    width_ = width;
    height_ = height;
    return kTrackId;
}

int Mp4Muxer::set_sps(int track, std::span<const std::uint8_t> sps) {
    if (track != kTrackId || !has_track_ || sps.size() < 4 || sps.size() > 0xFFFF) return kMp4BadTrack;
    // The first SPS wins; later ones are accepted but ignored, as the file describes all samples
    // with one entry.
    if (sps_.empty()) sps_.assign(sps.begin(), sps.end());
    return kMp4Ok;
}

int Mp4Muxer::set_pps(int track, std::span<const std::uint8_t> pps) {
    if (track != kTrackId || !has_track_ || pps.empty() || pps.size() > 0xFFFF) return kMp4BadTrack;
    if (pps_.empty()) pps_.assign(pps.begin(), pps.end());
    return kMp4Ok;
}

int Mp4Muxer::put_sample(int track, std::span<const std::uint8_t> sample, std::uint32_t duration, bool keyframe) {
    if (track != kTrackId || !has_track_ || sample.size() > std::numeric_limits<std::uint32_t>::max())
        return kMp4BadTrack;
    // Nothing is recorded until the write succeeds, so after a failure the tables still agree and
    // the next sample reuses the same offset.
    if (const int status = write(end_, sample); status != kMp4Ok) return status;
    offsets_.push_back(end_);
    sizes_.push_back(std::uint32_t(sample.size()));
    durations_.push_back(duration);
    // Taken after the size is added, which makes the numbers start at 1 as the sync sample table
    // expects.
    if (keyframe) keyframes_.push_back(std::uint32_t(sizes_.size()));
    end_ += sample.size();
    return kMp4Ok;
}

int Mp4Muxer::close() {
    if (sizes_.empty()) return kMp4Ok;  // an empty file is the caller's to remove
    if (sps_.empty() || pps_.empty()) return kMp4NoParameterSets;
    BoxWriter header;
    // The size includes the 8-byte header: 1000 bytes of samples put `end_` at 1048 and give 1008.
    const std::uint64_t mdat_size = end_ - kMediaHeaderAt;
    std::uint64_t header_at = kMediaHeaderAt;
    if (mdat_size <= std::numeric_limits<std::uint32_t>::max()) {
        header.u32(std::uint32_t(mdat_size));
        header.fourcc("mdat");
    } else {
        // The 16-byte header starts at 32 and covers both the "free" box and the short header,
        // ending at 48 where the samples begin, so no sample has to move. A size of 1 announces
        // the 64-bit size after the type.
        header_at = kWideHeaderAt;
        header.u32(1);
        header.fourcc("mdat");
        header.u64(end_ - kWideHeaderAt);
    }
    if (const int status = write(header_at, header.data()); status != kMp4Ok) return status;
    return write(end_, movie_box());
}

std::vector<std::uint8_t> Mp4Muxer::movie_box() const {
    std::uint64_t ticks = 0;
    for (std::uint32_t d : durations_) ticks += d;
    // Summed in 64 bits and capped, because the version 0 headers below hold 32-bit durations.
    // Movie and track share one time scale, so the same number serves all three.
    const auto duration = std::uint32_t(std::min<std::uint64_t>(ticks, std::numeric_limits<std::uint32_t>::max()));
    const auto count = std::uint32_t(sizes_.size());
    BoxWriter w;
    w.begin("moov");

    w.begin_full("mvhd", 0, 0);
    w.u32(0);
    w.u32(0);
    w.u32(time_scale_);
    w.u32(duration);
    w.u32(0x00010000);  // normal rate
    w.u16(0x0100);      // full volume
    w.zeros(10);
    matrix(w);
    w.zeros(24);
    w.u32(kTrackId + 1);
    w.end();

    w.begin("trak");
    w.begin_full("tkhd", 0, 3);  // enabled, in the movie
    w.u32(0);
    w.u32(0);
    w.u32(kTrackId);
    w.u32(0);
    w.u32(duration);
    w.zeros(8);
    w.u16(0);  // layer
    w.u16(0);  // alternate group
    w.u16(0);  // no volume for video
    w.u16(0);
    matrix(w);
    // Sides are 16.16 fixed point: 1920 becomes 0x07800000.
    w.u32(width_ << 16);
    w.u32(height_ << 16);
    w.end();

    w.begin("mdia");
    w.begin_full("mdhd", 0, 0);
    w.u32(0);
    w.u32(0);
    w.u32(time_scale_);
    w.u32(duration);
    w.u16(kLanguageUnd);
    w.u16(0);
    w.end();
    w.begin_full("hdlr", 0, 0);
    w.u32(0);
    w.fourcc("vide");
    w.zeros(12);
    for (char c : std::string_view("VideoHandler")) w.u8(std::uint8_t(c));
    w.u8(0);
    w.end();

    w.begin("minf");
    w.begin_full("vmhd", 0, 1);
    w.zeros(8);
    w.end();
    w.begin("dinf");
    w.begin_full("dref", 0, 0);
    w.u32(1);
    w.begin_full("url ", 0, 1);  // the media data is in this file
    w.end();
    w.end();
    w.end();

    w.begin("stbl");
    sample_entry(w, width_, height_, sps_, pps_);
    // Sample durations as runs of equal values.
    std::vector<std::pair<std::uint32_t, std::uint32_t>> runs;
    // Durations 40, 40, 40, 33 become the pairs (3, 40) and (1, 33).
    for (std::uint32_t d : durations_) {
        if (!runs.empty() && runs.back().second == d) ++runs.back().first;
        else runs.emplace_back(1, d);
    }
    w.begin_full("stts", 0, 0);
    w.u32(std::uint32_t(runs.size()));
    for (auto [n, d] : runs) {
        w.u32(n);
        w.u32(d);
    }
    w.end();
    w.begin_full("stss", 0, 0);
    w.u32(std::uint32_t(keyframes_.size()));
    for (std::uint32_t k : keyframes_) w.u32(k);
    w.end();
    // One chunk per sample.
    w.begin_full("stsc", 0, 0);
    // One entry: from chunk 1 on, one sample per chunk, using description 1. This is what lets the
    // sample offsets serve as chunk offsets below.
    w.u32(1);
    w.u32(1);
    w.u32(1);
    w.u32(1);
    w.end();
    w.begin_full("stsz", 0, 0);
    // Zero means the sizes differ and are listed one by one.
    w.u32(0);
    w.u32(count);
    for (std::uint32_t s : sizes_) w.u32(s);
    w.end();
    // Offsets never decrease, so the last one decides the width for the whole table. It exists
    // because `close` returns early when there are no samples.
    const bool wide = offsets_.back() > std::numeric_limits<std::uint32_t>::max();
    w.begin_full(wide ? "co64" : "stco", 0, 0);
    w.u32(count);
    for (std::uint64_t o : offsets_) {
        if (wide) w.u64(o);
        else w.u32(std::uint32_t(o));
    }
    w.end();
    w.end();  // stbl

    w.end();  // minf
    w.end();  // mdia
    w.end();  // trak
    w.end();  // moov
    return w.data();
}

}  // namespace kivo::recorder
