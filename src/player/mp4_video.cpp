/*
 * Opens an MP4 by turning the sample tables of its video track into a flat list of frames, and
 * later reads single frames through that list. open_checked runs the steps in a fixed order: box
 * structure, tracks, choice of the video track, codec and picture size, table checks, then the
 * frame table. build_frame_table indexes the tables relying on what check_tables has established,
 * so it must not run without it. After opening, read_sample needs only the frame list, the NAL
 * length size and the source that the Mp4Video owns.
 */
#include "player/mp4_video.hpp"

#include <algorithm>

#include "core/decode_limit.hpp"
#include "h264/nal.hpp"
#include "player/mp4_tracks.hpp"

namespace kivo::player {
namespace {

// Steps through runs of (count, value), one sample at a time: runs of count
// 0 are passed over, and past the last run every value is 0.
class RunCursor {
public:
    // Keeps a reference, so the runs must outlive the cursor.
    explicit RunCursor(const std::vector<TimeRun>& runs) : runs_(runs) {}
    bool used_up() {
        skip_empty();
        return run_ >= runs_.size();
    }
    // Runs (2, 100), (0, 7), (1, 50) give 100, 100, 50 and then 0 for good. `taken_` stays below
    // the current run's count between calls and returns to 0 with each new run.
    std::int64_t next() {
        skip_empty();
        if (run_ >= runs_.size()) return 0;
        const std::int64_t value = runs_[run_].value;
        if (++taken_ == runs_[run_].count) {
            ++run_;
            taken_ = 0;
        }
        return value;
    }

private:
    void skip_empty() {
        while (run_ < runs_.size() && runs_[run_].count == 0) ++run_;
    }
    const std::vector<TimeRun>& runs_;
    std::size_t run_ = 0;
    std::uint32_t taken_ = 0;
};

// The pointer leads into `tracks`, so the map must stay alive while it is used.
const Mp4Track* video_track(const std::map<std::uint32_t, Mp4Track>& tracks) {
    // The map is ordered by track id: the first video track is the lowest.
    for (const auto& [id, track] : tracks)
        if (track.handler == fourcc("vide")) return &track;
    return nullptr;
}

// The checks that bound the frame table by the file before it is built.
Result<void> check_tables(const Mp4Track& t, std::uint64_t file_length) {
    if (!t.stco && !t.co64) return fail("the video has no chunk offsets");
    const std::uint64_t n = t.sample_count;
    if (n == 0) return fail("the video has no frames");
    // Bounds the loops and the reservation that follow. It also keeps the sums below within 64
    // bits, as at most 4,194,304 values of 32 bits are added.
    if (n > std::min(file_length, kMaxFrames)) return fail("the video's tables claim {} frames, more than it can hold", n);
    std::uint64_t total = 0;
    if (t.sample_size != 0) {
        total = std::uint64_t(t.sample_size) * n;
    } else {
        if (t.sizes.size() < n) return fail("the video's size table is short");
        for (std::uint32_t size : t.sizes) total += size;
    }
    if (total > file_length) return fail("the video's frames add up to more than the file holds");
    std::uint64_t timed = 0;
    for (const TimeRun& run : t.stts) timed += run.count;
    if (timed < n) return fail("the video's timing table covers {} of its {} frames", timed, n);
    // build_frame_table needs a first entry to start from and ascending chunk numbers to step
    // through. Chunk numbers count from 1, so 0 is damage. Equal numbers pass, and the later entry
    // then governs.
    const bool chunks_ok = !t.stsc.empty() && std::ranges::all_of(t.stsc, [](const ChunkRun& r) {
        return r.first_chunk != 0 && r.samples_per_chunk != 0;
    }) && std::ranges::is_sorted(t.stsc, {}, &ChunkRun::first_chunk);
    if (!chunks_ok) return fail("the video's chunk table is damaged");
    return {};
}

// Walks the chunks in order and lays each one's samples end to end from its offset. With stsc
// entries (1, 3) and (3, 2), chunks 1 and 2 hold three frames each and chunk 3 holds two. If the
// chunks run out early, the table has fewer frames than `sample_count`.
Result<void> build_frame_table(const Mp4Track& t, std::uint64_t file_length, Mp4Video& video) {
    const double time_scale = t.time_scale == 0 ? 1.0 : double(t.time_scale);
    const std::vector<std::uint64_t>& chunks = t.stco ? *t.stco : *t.co64;
    std::vector<std::uint32_t> sync = t.stss.value_or(std::vector<std::uint32_t>{});
    // binary_search needs sorted numbers, and nothing has checked the order in the file.
    std::ranges::sort(sync);
    const std::size_t n = t.sample_count;
    video.frames.reserve(n);
    RunCursor deltas(t.stts);
    std::uint64_t decode_time = 0;
    std::int64_t last_delta = 0;
    std::size_t run = 0;  // the stsc entry governing the current chunk
    for (std::size_t k = 1; k <= chunks.size() && video.frames.size() < n; ++k) {
        while (run + 1 < t.stsc.size() && t.stsc[run + 1].first_chunk <= k) ++run;
        if (k < t.stsc[run].first_chunk) continue;
        std::uint64_t pos = chunks[k - 1];
        for (std::uint32_t s = 0; s < t.stsc[run].samples_per_chunk && video.frames.size() < n; ++s) {
            const std::size_t j = video.frames.size();
            const std::uint32_t size = t.sample_size != 0 ? t.sample_size : t.sizes[j];
            if (size > kMaxFrameBytes) return fail("frame {} of the video is {} bytes, more than any picture", j, size);
            // `pos` is compared first so that the subtraction can't wrap.
            if (pos > file_length || size > file_length - pos) return fail("frame {} of the video lies outside the file", j);
            // stss numbers samples from 1, so frame 0 is looked up as 1.
            const bool key = !t.stss || std::ranges::binary_search(sync, std::uint32_t(j + 1));
            video.frames.push_back({pos, double(decode_time) / time_scale, size, key});
            // The frame was stored with the time before this delta: a delta is how long its own
            // frame lasts. With a time scale of 30000 and deltas of 1001, frame 1 starts at 1001 /
            // 30000, about 0.033 s.
            last_delta = deltas.next();
            decode_time += std::uint64_t(last_delta);
            pos += size;
        }
    }
    if (video.frames.empty()) return fail("the video has no frames");
    // The last frame's own delta is added, so the duration reaches its end and not just its start.
    video.duration = video.frames.back().time + double(last_delta) / time_scale;
    return {};
}

// Whether some frame is shown before the one decoded ahead of it.
bool frames_out_of_order(const Mp4Track& t, std::size_t frame_count) {
    // Without composition offsets, frames are shown in decode order.
    if (!t.ctts || t.stts.empty() || frame_count <= 1) return false;
    RunCursor deltas(t.stts);
    RunCursor offsets(*t.ctts);
    std::int64_t decode_time = 0;
    std::int64_t previous = 0;
    for (std::size_t i = 0; i < frame_count; ++i) {
        if (deltas.used_up()) return false;
        // With deltas of 1000 and offsets 1000, 3000, 0 the frames are shown at 1000, 4000 and
        // 2000, so the third one settles it.
        const std::int64_t shown = decode_time + offsets.next();
        if (i > 0 && shown < previous) return true;
        previous = shown;
        decode_time += deltas.next();
    }
    return false;
}

// `file` reads through a reference to the source, so `source` is moved into the video only once
// all reading is done.
Result<Mp4Video> open_checked(std::unique_ptr<ByteSource> source) {
    BufferedReader file(*source);
    if (auto r = prescan_top_level(file); !r) return fail(r.error());
    auto tracks = read_mp4_tracks(file);
    if (!tracks) return fail(tracks.error());
    const Mp4Track* track = video_track(*tracks);
    if (!track) return fail("no video track");
    if (!track->avc) return fail("the video track isn't H.264");
    if (track->avc->sps.empty()) return fail("the video track's H.264 configuration has no sequence parameter set");
    if (track->avc->pps.empty()) return fail("the video track's H.264 configuration has no picture parameter set");
    if (auto r = check_decoded_size(track->width, track->height, kMaxFrameRgbaBytes); !r) return fail(r.error());
    if (auto r = check_tables(*track, file.length()); !r) return fail(r.error());
    Mp4Video video;
    video.sps = track->avc->sps.front();
    video.pps = track->avc->pps.front();
    video.width = track->width;
    video.height = track->height;
    video.nal_length_size = track->avc->nal_length_size;
    if (auto r = build_frame_table(*track, file.length(), video); !r) return fail(r.error());
    video.has_b_frames = frames_out_of_order(*track, video.frames.size());
    video.file = std::move(source);
    return video;
}

}  // namespace

Result<Mp4Video> Mp4Video::open(std::unique_ptr<ByteSource> file) {
    return with_context(open_checked(std::move(file)), "not a readable MP4");
}

Result<void> Mp4Video::read_sample(std::vector<std::uint8_t>& sample, std::optional<std::size_t>& loaded,
                                   std::size_t i) const {
    if (loaded == i) return {};
    // Cleared before the buffer is touched, so a failure further down can't leave `loaded` naming
    // a frame that `sample` no longer holds.
    loaded.reset();
    if (i >= frames.size()) return fail("the video has no frame {}", i);
    const FrameEntry& entry = frames[i];
    sample.assign(entry.size, 0);
    if (auto r = file->read_exact(entry.offset, sample); !r)
        return fail(std::move(r.error()).context(fmt::format("reading frame {} of the video", i)));
    // Shorter length prefixes are widened to four bytes, which makes the sample grow; hence a
    // second buffer, swapped in after the last unit is copied. A unit of 300 bytes gets the prefix
    // 00 00 01 2C.
    if (nal_length_size != 4) {
        std::vector<std::uint8_t> rebuilt;
        rebuilt.reserve(sample.size() + 16);
        for (h264::NalUnit unit : h264::split_length_prefixed(sample, nal_length_size)) {
            for (int shift = 24; shift >= 0; shift -= 8) rebuilt.push_back(std::uint8_t(unit.size() >> shift));
            rebuilt.insert(rebuilt.end(), unit.begin(), unit.end());
        }
        sample = std::move(rebuilt);
    }
    loaded = i;
    return {};
}

}  // namespace kivo::player
