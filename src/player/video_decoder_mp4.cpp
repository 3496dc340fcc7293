// An MP4 frame: the next one costs one pushed sample; anything else starts
// again at the last sample that really holds an IDR picture, on the running
// decoder when there is one.

#include <algorithm>

#include "player/video_decoder_state.hpp"

namespace kivo::player {
namespace {

constexpr std::uint8_t kStartCode[] = {0, 0, 0, 1};

std::uint32_t largest_sample(const Mp4Video& video) {
    std::uint32_t largest = 0;
    for (const FrameEntry& frame : video.frames) largest = std::max(largest, frame.size);
    return largest;
}

// Room made for samples before they come, at most: a damaged frame table
// that claims a huge sample costs nothing until it is read.
constexpr std::size_t kRoomUpFront = std::size_t(16) << 20;

// Grows `bytes` to hold `size` and writes the new part, so that its pages are
// in place before a sample needs them; the content stays.
void make_room(std::vector<std::uint8_t>& bytes, std::size_t size) {
    if (bytes.capacity() >= size) return;
    const std::size_t kept = bytes.size();
    bytes.resize(size);
    bytes.resize(kept);
}

std::vector<std::uint8_t> parameter_sets_of(const Mp4Video& video) {
    std::vector<std::uint8_t> out;
    out.reserve(8 + video.sps.size() + video.pps.size());
    for (const auto* set : {&video.sps, &video.pps}) {
        out.insert(out.end(), std::begin(kStartCode), std::end(kStartCode));
        out.insert(out.end(), set->begin(), set->end());
    }
    return out;
}

}  // namespace

Result<std::optional<RgbaImage>> VideoDecoder::State::decode_mp4(const Mp4Video& video, std::size_t k) {
    if (unsupported) return fail(Error(*unsupported));
    const bool alive = decoder && last_fed;
    if (alive && *last_fed + 1 == k && damaged.empty()) return feed_range(video, k, k, false);
    if (video.frames.empty()) return fail("the video has no frame {}", k);

    auto found = find_keyframe(video, std::min(k, video.frames.size() - 1));
    if (!found) return fail(std::move(found.error()));
    const std::size_t start = found->value_or(0);
    if (auto d = damaged.lower_bound(start); d != damaged.end() && *d <= k)
        return fail("frame {} can't be decoded: it depends on frame {}, which is damaged", k, *d);

    if (alive && *last_fed + 1 <= k) {
        // A newer keyframe is a shorter way than every sample in between.
        const std::size_t next = *last_fed + 1;
        return feed_range(video, *found && **found >= next ? **found : next, k, false);
    }
    if (*found && decoder) return feed_range(video, **found, k, false);
    decoder.reset();
    last_fed.reset();
    if (auto created = create_decoder(video); !created) return fail(std::move(created.error()));
    return feed_range(video, start, k, true);
}

// The last true keyframe at or before k, reading only what the memo and the
// marks don't already answer.
Result<std::optional<std::size_t>> VideoDecoder::State::find_keyframe(const Mp4Video& video, std::size_t k) {
    Result<std::optional<std::size_t>> found;
    if (!keyframe_memo) {
        found = scan_keyframes(video, k, 0);
    } else if (k > keyframe_memo->upto) {
        found = scan_keyframes(video, k, keyframe_memo->upto + 1);
        if (found && !*found) *found = keyframe_memo->found;
    } else if (keyframe_memo->found && *keyframe_memo->found > k) {
        found = scan_keyframes(video, k, 0);
    } else {
        return keyframe_memo->found;
    }
    if (found) keyframe_memo = KeyframeMemo{k, *found};
    return found;
}

Result<std::optional<std::size_t>> VideoDecoder::State::scan_keyframes(const Mp4Video& video, std::size_t from,
                                                                       std::size_t down_to) {
    for (std::size_t j = from + 1; j-- > down_to;) {
        if (!video.frames[j].keyframe || non_idr_keyframes.test(j)) continue;
        if (auto read = video.read_sample(sample, loaded, j); !read) return fail(std::move(read.error()));
        if (holds_idr(sample)) return j;
        non_idr_keyframes.set(j);
    }
    return std::nullopt;
}

Result<void> VideoDecoder::State::create_decoder(const Mp4Video& video) {
    if (video.sps.empty() || video.pps.empty()) return fail("the video has no H.264 parameter sets");
    if (video.width == 0 || video.height == 0) return fail("the video is {}×{}", video.width, video.height);
    auto made = make_decoder(video.width, video.height);
    if (!made) return fail(std::move(made.error()));
    (*made)->fit_pictures(fit);
    (*made)->use_kept_pictures(kept_pictures);
    decoder = RunningDecoder{std::move(*made), parameter_sets_of(video), std::nullopt, false};
    // Room for the largest sample from the start, written through: a larger
    // keyframe later on then finds its memory in place.
    const std::size_t largest = std::min<std::size_t>(largest_sample(video), kRoomUpFront);
    make_room(sample, largest);
    make_room(unit, largest + decoder->parameter_sets.size());
    decoder->pictures->expect_units_up_to(unit.capacity());
    return {};
}

// Pushes samples a to b and returns the picture of b.
Result<std::optional<RgbaImage>> VideoDecoder::State::feed_range(const Mp4Video& video, std::size_t a, std::size_t b,
                                                                 bool remember_damage) {
    std::optional<RgbaImage> picture;
    for (std::size_t i = a; i <= b; ++i) {
        if (auto read = video.read_sample(sample, loaded, i); !read) return fail(std::move(read.error()));
        const bool idr = holds_idr(sample);
        if (!decoder) return fail("the video decoder is gone");
        RunningDecoder& running = *decoder;
        if (sample.empty()) {
            last_fed = i;
            continue;
        }
        if (idr) {
            running.start_group();
        } else if (running.pictures->drained()) {
            if (auto replayed = replay_group(video, running, i); !replayed)
                return push_failed(i, std::move(replayed.error()), remember_damage);
        }
        // A group reached by a jump starts with the file's parameter sets: the
        // decoder may hold others from units in between. Reached playing on,
        // it has the ones a plain decode of the file would, and sets parsed
        // again cost libavcodec a fresh picture parameter set's memory.
        const bool jumped = !last_fed || *last_fed + 1 != i;
        const bool with_sets = jumped && !running.group_start;
        access_unit_of(sample,
                       with_sets ? std::span<const std::uint8_t>(running.parameter_sets) : std::span<const std::uint8_t>(),
                       unit);
        if (!unit.empty()) {
            auto pushed = running.pictures->push_sample(unit, i == b);
            if (!pushed) return push_failed(i, std::move(pushed.error()), remember_damage);
            if (i == b) picture = std::move(*pushed);
            running.count_pushed(unit.size());
            if (!running.group_start) {
                running.group_start = i;
                running.group_with_sets = with_sets;
            }
        }
        last_fed = i;
    }
    return picture;
}

// A drained decoder has let go of its reference pictures: the group so far
// (the samples before `before`) goes in again as it went in, its pictures
// unwanted.
Result<void> VideoDecoder::State::replay_group(const Mp4Video& video, RunningDecoder& running, std::size_t before) {
    if (running.group_too_long) return fail("the H.264 decoder was reset in a GOP too long to replay");
    if (!running.group_start) return {};
    for (std::size_t j = *running.group_start; j < before; ++j) {
        if (auto read = video.read_sample(replayed, replayed_loaded, j); !read) return fail(std::move(read.error()));
        const bool with_sets = j == *running.group_start && running.group_with_sets;
        access_unit_of(replayed,
                       with_sets ? std::span<const std::uint8_t>(running.parameter_sets) : std::span<const std::uint8_t>(),
                       unit);
        if (unit.empty()) continue;
        if (auto pushed = running.pictures->push_sample(unit, false); !pushed) return fail(std::move(pushed.error()));
    }
    return {};
}

void RunningDecoder::start_group() {
    group_start.reset();
    group_bytes = 0;
    group_too_long = false;
}

void RunningDecoder::count_pushed(std::size_t bytes) {
    group_too_long = group_too_long || group_bytes + bytes > kMaxReplayBytes;
    if (!group_too_long) group_bytes += bytes;
}

std::unexpected<Error> VideoDecoder::State::push_failed(std::size_t i, Error error, bool remember_damage) {
    if (decoder) unsupported = decoder->pictures->unsupported();
    if (unsupported) {
        decoder.reset();
        last_fed.reset();
        return fail(Error(*unsupported));
    }
    if (remember_damage) damaged.insert(i);
    decoder.reset();
    last_fed.reset();
    return fail(std::move(error).context(fmt::format("decoding frame {}", i)));
}

}  // namespace kivo::player
