#pragma once
// For the video decoder's tests: MP4s whose samples are made up on the fly
// (so a group of pictures can pass 64 MiB without holding it in memory), a
// log of which samples were read, and a picture decoder that stands in for
// H.264 by checking that every picture arrives with its references.

#include <algorithm>
#include <cstdint>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "h264/nal.hpp"
#include "player/byte_source.hpp"
#include "player/mp4_builder.hpp"
#include "player/mp4_video.hpp"
#include "player/video_decoder.hpp"

namespace kivo::player::test {

struct StubSample {
    std::uint8_t nal_type = h264::kNonIdrSlice;  // of its one slice
    bool flagged = false;                        // listed as a sync sample
    std::uint32_t size = 16;                     // bytes, at least 9
};

// A sample's slice names its index in three bytes of 7 bits (high bits set,
// so no start code can appear), then 0xFF and zeros up to the sample's size.
inline constexpr std::size_t kStubHeader = 9;

class StubVideoSource final : public ByteSource {
public:
    StubVideoSource(const std::vector<StubSample>& samples, bool with_sync_table,
                    std::shared_ptr<std::vector<std::size_t>> reads)
        : samples_(samples), reads_(std::move(reads)) {
        TrackShape track;
        track.stts = {{std::uint32_t(samples.size()), 1}};
        track.sizes.clear();
        track.chunks.clear();
        if (with_sync_table) track.stss.emplace();
        for (std::size_t i = 0; i < samples.size(); ++i) {
            offsets_.push_back(media_size_);
            track.chunks.push_back(media_size_);
            track.sizes.push_back(samples[i].size);
            media_size_ += samples[i].size;
            if (with_sync_table && samples[i].flagged) track.stss->push_back(std::uint32_t(i + 1));
        }
        FileShape shape;
        shape.media.clear();
        shape.tracks = {track};
        const Bytes file = build_mp4(shape);
        head_.assign(file.begin(), file.begin() + kMediaStart);
        const std::uint64_t mdat = 8 + media_size_;
        for (int b = 0; b < 4; ++b) head_[kMediaStart - 8 + b] = std::uint8_t(mdat >> (24 - 8 * b));
        moov_.assign(file.begin() + kMediaStart, file.end());
    }

    std::uint64_t length() const override { return head_.size() + media_size_ + moov_.size(); }

    Result<void> read_exact(std::uint64_t offset, std::span<std::uint8_t> out) override {
        if (offset + out.size() > length()) return fail("read past the end");
        for (std::size_t i = 0; i < offsets_.size(); ++i)
            if (kMediaStart + offsets_[i] == offset) reads_->push_back(i);
        for (std::size_t n = 0; n < out.size();) n += copy_from(offset + n, out.subspan(n));
        return {};
    }

private:
    // Copies what lies at `at` up to the end of its region; returns how much.
    std::size_t copy_from(std::uint64_t at, std::span<std::uint8_t> out) const {
        if (at < head_.size()) return copy(head_, at, out);
        const std::uint64_t media_end = head_.size() + media_size_;
        if (at >= media_end) return copy(moov_, at - media_end, out);
        const std::size_t n = std::size_t(std::min<std::uint64_t>(out.size(), media_end - at));
        std::fill_n(out.begin(), n, 0);
        for (std::size_t i = 0; i < samples_.size(); ++i) {
            const Bytes header = sample_header(i);
            const std::uint64_t start = head_.size() + offsets_[i];
            for (std::size_t b = 0; b < header.size(); ++b)
                if (start + b >= at && start + b < at + n) out[start + b - at] = header[b];
        }
        return n;
    }
    static std::size_t copy(const Bytes& from, std::uint64_t at, std::span<std::uint8_t> out) {
        const std::size_t n = std::min<std::size_t>(out.size(), from.size() - at);
        std::copy_n(from.begin() + std::ptrdiff_t(at), n, out.begin());
        return n;
    }
    Bytes sample_header(std::size_t i) const {
        const std::uint32_t length = samples_[i].size - 4;
        return {std::uint8_t(length >> 24),
                std::uint8_t(length >> 16),
                std::uint8_t(length >> 8),
                std::uint8_t(length),
                std::uint8_t(0x60 | samples_[i].nal_type),
                std::uint8_t(0x80 | (i >> 14 & 0x7F)),
                std::uint8_t(0x80 | (i >> 7 & 0x7F)),
                std::uint8_t(0x80 | (i & 0x7F)),
                0xFF};
    }

    std::vector<StubSample> samples_;
    std::shared_ptr<std::vector<std::size_t>> reads_;
    std::vector<std::uint64_t> offsets_;
    std::uint64_t media_size_ = 0;
    Bytes head_, moov_;
};

// One access unit as the stub decoder saw it.
struct StubPush {
    std::optional<std::size_t> sample;  // the index its slice names
    bool parameter_sets = false;        // SPS and PPS came in front
    bool want_picture = false;
    int decoder = 0;  // which decoder took it, counted from 1 in creation order
    bool operator==(const StubPush&) const = default;
};

struct StubBehaviour {
    std::set<std::size_t> fail_at;   // pushing these samples fails...
    int fail_from_decoder = 1;       // ...on decoders created this late or later
    std::set<std::size_t> drain_at;  // wanting these pictures drains the decoder
};

struct StubLog {
    std::vector<StubPush> pushes;
    int decoders = 0;
    std::vector<std::size_t> unit_sizes;  // of every push
    std::vector<std::size_t> rooms;       // told by expect_units_up_to
};

// Stands in for H.264: a slice that is no IDR needs the slice before it in
// the same unbroken run, and a drain breaks the run.
class StubPictureDecoder final : public PictureDecoder {
public:
    StubPictureDecoder(std::shared_ptr<StubLog> log, StubBehaviour behaviour)
        : log_(std::move(log)), behaviour_(std::move(behaviour)), number_(++log_->decoders) {}

    Result<std::optional<RgbaImage>> push_sample(std::span<const std::uint8_t> access_unit,
                                                 bool want_picture) override {
        drained_ = false;
        log_->unit_sizes.push_back(access_unit.size());
        StubPush push{{}, false, want_picture, number_};
        // Only the front is read: the slice's header lies there, however long the unit.
        std::optional<std::uint8_t> slice_type;
        for (h264::NalUnit unit :
             h264::split_annex_b(access_unit.first(std::min<std::size_t>(access_unit.size(), 64)))) {
            const std::uint8_t type = h264::nal_type(unit);
            if (type == h264::kSps) push.parameter_sets = true;
            if ((type == h264::kIdrSlice || type == h264::kNonIdrSlice) && unit.size() >= 4) {
                push.sample = std::size_t(unit[1] & 0x7F) << 14 | std::size_t(unit[2] & 0x7F) << 7 | (unit[3] & 0x7F);
                slice_type = type;
            }
        }
        log_->pushes.push_back(push);
        if (!push.sample) return std::optional<RgbaImage>{};
        const std::size_t i = *push.sample;
        if (behaviour_.fail_at.contains(i) && number_ >= behaviour_.fail_from_decoder)
            return fail("sample {} is broken", i);
        if (slice_type == h264::kIdrSlice && !seen_parameter_sets_ && !push.parameter_sets)
            return fail("sample {} came before any parameter sets", i);
        seen_parameter_sets_ |= push.parameter_sets;
        if (slice_type != h264::kIdrSlice && i != 0 && previous_ != i - 1)
            return fail("sample {} came without its references", i);
        previous_ = i;
        if (!want_picture) return std::optional<RgbaImage>{};
        if (behaviour_.drain_at.contains(i)) {
            drained_ = true;
            previous_.reset();
        }
        return std::optional<RgbaImage>{picture_of_sample(i)};
    }
    bool drained() const override { return drained_; }
    void expect_units_up_to(std::size_t bytes) override { log_->rooms.push_back(bytes); }

    static RgbaImage picture_of_sample(std::size_t i) {
        RgbaImage picture = RgbaImage::filled(1, 1);
        picture.pixels = {std::uint8_t(i), std::uint8_t(i >> 8), std::uint8_t(i >> 16), 255};
        return picture;
    }

private:
    std::shared_ptr<StubLog> log_;
    StubBehaviour behaviour_;
    int number_;
    std::optional<std::size_t> previous_;
    bool seen_parameter_sets_ = false;
    bool drained_ = false;
};

inline PictureDecoderFactory stub_decoders(std::shared_ptr<StubLog> log, StubBehaviour behaviour = {}) {
    return [log, behaviour](std::uint32_t, std::uint32_t) -> Result<std::unique_ptr<PictureDecoder>> {
        return std::make_unique<StubPictureDecoder>(log, behaviour);
    };
}

}  // namespace kivo::player::test
