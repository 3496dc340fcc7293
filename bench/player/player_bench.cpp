// The player's costs on long and fast recordings, each beside ffmpeg doing the
// same in the same run:
// - a seek to the worst frame of a 10-minute 1080p30 MP4: the last frame of a
//   group of pictures, reached going backwards (every frame from its keyframe
//   is pushed, the last one converted to RGBA); ffmpeg: `-ss` to that frame
//   and one RGBA frame out, a whole process; its start-up and opening alone
//   are measured as "ffmpeg first frame";
// - decoding and converting a 1080p60 MP4 frame after frame; ffmpeg: the
//   whole file to RGBA;
// - opening the 10-minute file; ffmpeg: ffprobe reading its length;
// - playing a 10-second 1080p30 recording through the playback thread into
//   the player's picture area at its usual size (743 x 416 pixels), the UI's
//   side taking each picture as the panel does; ffmpeg: `-f null` decoding
//   the same file. CPU per frame of each, the bytes per frame that go to the
//   screen, and the minor page faults of the playing side: per frame of the
//   whole run, per picture once the first second is shown, and per picture
//   of the second half (the steady state: every buffer, the codec's own
//   included, has reached its size), up to the last picture shown.
// The files are made by ffmpeg (libx264 as the recorder sets it up: veryfast,
// zerolatency, no B-frames, a keyframe every 2 seconds, the recorder's bit
// rate, x264's own thread count and so its slices per picture) into a
// temporary folder before anything is timed.

#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <fstream>
#include <optional>
#include <string>
#include <vector>

#include <sys/resource.h>

#include <atomic>
#include <mutex>
#include <thread>
#include <utility>

#include "minor_faults.hpp"
#include "player/playback.hpp"
#include "player/video_decoder.hpp"
#include "player/video_source.hpp"
#include "test_support/process.hpp"
#include "test_support/temp_dir.hpp"

namespace kivo::player {
namespace {

namespace fs = std::filesystem;
using SteadyClock = std::chrono::steady_clock;

constexpr int kLongFps = 30, kLongSeconds = 600, kFastFps = 60, kFastSeconds = 10;
constexpr std::size_t kGop = 2 * kLongFps;

// The recorder's bit rate for a 1080p stream at `fps`.
std::string bit_rate(int fps) { return std::to_string(1920 * 1080 * fps * 15 / 100); }

bool ffmpeg(std::vector<std::string> argv) {
    argv.insert(argv.begin(), {"ffmpeg", "-v", "error", "-y"});
    return test_support::run_process(argv, "/dev/null", test_support::Output::Discard).status == 0;
}

bool make_video(const fs::path& path, int fps, int seconds) {
    return ffmpeg({"-f", "lavfi", "-i",
                   "testsrc2=size=1920x1080:rate=" + std::to_string(fps) + ":duration=" + std::to_string(seconds),
                   "-c:v", "libx264", "-preset", "veryfast", "-tune", "zerolatency", "-profile:v", "high", "-pix_fmt",
                   "yuv420p", "-bf", "0", "-g", std::to_string(2 * fps), "-b:v", bit_rate(fps), path.string()}) &&
           fs::exists(path);
}

// Ten copies of one encoded minute back to back: a real 10-minute file at a
// tenth of the encoding time (each minute starts on a keyframe).
bool make_long_video(const fs::path& dir, const fs::path& path) {
    const fs::path minute = dir / "minute.mp4", list = dir / "minutes.txt";
    if (!make_video(minute, kLongFps, 60)) return false;
    {
        std::ofstream out(list);
        for (int i = 0; i < kLongSeconds / 60; ++i) out << "file '" << minute.string() << "'\n";
    }
    return ffmpeg({"-f", "concat", "-safe", "0", "-i", list.string(), "-c", "copy", path.string()}) &&
           fs::exists(path);
}

struct Videos {
    test_support::TempDir dir;
    fs::path long_30 = dir / "ten-minutes-1080p30.mp4";
    fs::path fast_60 = dir / "ten-seconds-1080p60.mp4";
    bool ok = make_long_video(dir.path(), long_30) && make_video(fast_60, kFastFps, kFastSeconds);
};

// Only the short recording the playback is measured on.
struct PlaybackVideo {
    test_support::TempDir dir;
    fs::path path = dir / "ten-seconds-1080p30.mp4";
    bool ok = make_video(path, kLongFps, kFastSeconds);
};

const Videos& videos() {
    static const Videos v;
    return v;
}

double seconds_since(SteadyClock::time_point start) {
    return std::chrono::duration<double>(SteadyClock::now() - start).count();
}

double min_of(const std::vector<double>& v) { return *std::min_element(v.begin(), v.end()); }

// The shapes of the runs below: milliseconds, aggregates only, with their minimum.
void reported(benchmark::internal::Benchmark* b, int repetitions) {
    b->Unit(benchmark::kMillisecond)->Repetitions(repetitions)->ComputeStatistics("min", min_of)->ReportAggregatesOnly(true);
}
// A pass that times itself (a process, or a seek measured inside), once a repetition.
void one_timed_pass(benchmark::internal::Benchmark* b, int repetitions) {
    reported(b, repetitions);
    b->UseManualTime()->Iterations(1);
}
void one_timed_pass_15(benchmark::internal::Benchmark* b) { one_timed_pass(b, 15); }
void one_timed_pass_5(benchmark::internal::Benchmark* b) { one_timed_pass(b, 5); }
void one_real_pass_5(benchmark::internal::Benchmark* b) {
    reported(b, 5);
    b->UseRealTime()->Iterations(1);
}
void real_time_15(benchmark::internal::Benchmark* b) {
    reported(b, 15);
    b->UseRealTime();
}

// Runs a whole process and books its wall time as the iteration's.
void time_process(benchmark::State& state, const std::vector<std::string>& argv) {
    for (auto _ : state) {
        const auto start = SteadyClock::now();
        const auto result = test_support::run_process(argv, "/dev/null", test_support::Output::Discard);
        state.SetIterationTime(seconds_since(start));
        if (result.status != 0) state.SkipWithError("ffmpeg failed");
    }
}

// The last frame of GOPs spread over the whole file, a different one each time.
std::size_t next_gop_last() {
    static std::size_t turn = 0;
    const std::size_t gops = std::size_t(kLongFps) * kLongSeconds / kGop;
    const std::size_t gop = 1 + (turn++ * 37) % (gops - 2);
    return gop * kGop + kGop - 1;
}

void BM_SeekBackToGopEnd(benchmark::State& state) {
    if (!videos().ok) return state.SkipWithError("ffmpeg could not make the videos");
    auto source = VideoSource::open(videos().long_30, GifLoad::Whole);
    if (!source) return state.SkipWithError(source.error().full().c_str());
    for (auto _ : state) {
        const std::size_t k = next_gop_last();
        VideoDecoder decoder;
        if (!decoder.decode_frame(*source, k + 1)) state.SkipWithError("decoding the next keyframe failed");
        const auto start = SteadyClock::now();
        auto picture = decoder.decode_frame(*source, k);
        state.SetIterationTime(seconds_since(start));
        if (!picture || !*picture) state.SkipWithError("no picture for the frame");
        benchmark::DoNotOptimize(picture);
    }
}
BENCHMARK(BM_SeekBackToGopEnd)->Apply(one_timed_pass_15);

void BM_FfmpegSeekToGopEnd(benchmark::State& state) {
    if (!videos().ok) return state.SkipWithError("ffmpeg could not make the videos");
    // Halfway between the frame before and the frame: ffmpeg puts out the first frame at or after it.
    const double at = (double(next_gop_last()) - 0.5) / kLongFps;
    time_process(state, {"ffmpeg", "-v", "error", "-ss", std::to_string(at), "-i", videos().long_30.string(),
                         "-frames:v", "1", "-vf", "format=rgba", "-f", "null", "-"});
}
BENCHMARK(BM_FfmpegSeekToGopEnd)->Apply(one_timed_pass_15);

void BM_FfmpegFirstFrame(benchmark::State& state) {
    if (!videos().ok) return state.SkipWithError("ffmpeg could not make the videos");
    time_process(state, {"ffmpeg", "-v", "error", "-i", videos().long_30.string(), "-frames:v", "1", "-vf",
                         "format=rgba", "-f", "null", "-"});
}
BENCHMARK(BM_FfmpegFirstFrame)->Apply(one_timed_pass_15);

// Frames per second as "fps"; the time is a whole pass over the file.
void BM_Decode1080p60(benchmark::State& state) {
    if (!videos().ok) return state.SkipWithError("ffmpeg could not make the videos");
    auto source = VideoSource::open(videos().fast_60, GifLoad::Whole);
    if (!source) return state.SkipWithError(source.error().full().c_str());
    const std::size_t frames = source->mp4()->frames.size();
    for (auto _ : state) {
        VideoDecoder decoder;
        for (std::size_t k = 0; k < frames; ++k) {
            auto picture = decoder.decode_frame(*source, k);
            if (!picture || !*picture) state.SkipWithError("no picture for a frame");
            benchmark::DoNotOptimize(picture);
        }
    }
    state.counters["fps"] = benchmark::Counter(double(frames), benchmark::Counter::kIsIterationInvariantRate);
}
BENCHMARK(BM_Decode1080p60)->Apply(one_real_pass_5);

void BM_FfmpegDecode1080p60(benchmark::State& state) {
    if (!videos().ok) return state.SkipWithError("ffmpeg could not make the videos");
    time_process(state, {"ffmpeg", "-v", "error", "-i", videos().fast_60.string(), "-vf", "format=rgba", "-f",
                         "null", "-"});
    state.counters["fps"] = benchmark::Counter(double(kFastFps * kFastSeconds),
                                               benchmark::Counter::kIsIterationInvariantRate);
}
BENCHMARK(BM_FfmpegDecode1080p60)->Apply(one_timed_pass_5);

void BM_OpenTenMinutes(benchmark::State& state) {
    if (!videos().ok) return state.SkipWithError("ffmpeg could not make the videos");
    for (auto _ : state) {
        auto source = VideoSource::open(videos().long_30, GifLoad::Whole);
        if (!source) state.SkipWithError(source.error().full().c_str());
        benchmark::DoNotOptimize(source);
    }
}
BENCHMARK(BM_OpenTenMinutes)->Apply(real_time_15);

void BM_FfprobeTenMinutes(benchmark::State& state) {
    if (!videos().ok) return state.SkipWithError("ffmpeg could not make the videos");
    time_process(state, {"ffprobe", "-v", "error", "-show_entries", "format=duration", videos().long_30.string()});
}
BENCHMARK(BM_FfprobeTenMinutes)->Apply(one_timed_pass_15);

double cpu_seconds(int who) {
    rusage usage{};
    ::getrusage(who, &usage);
    return double(usage.ru_utime.tv_sec + usage.ru_stime.tv_sec) +
           double(usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1e6;
}

void BM_PlaybackAgainstFfmpegNull(benchmark::State& state) {
    static const PlaybackVideo video;
    if (!video.ok) return state.SkipWithError("ffmpeg could not make the video");
    constexpr std::uint32_t kAreaW = 743, kAreaH = 416;
    double ours_cpu = 0, theirs_cpu = 0, pictures = 0, bytes = 0, faults = 0;
    // From the first second's last picture on: opening the file and the
    // first picture, shown at its own size before the box comes, are left out.
    double playing_faults = 0, playing_pictures = 0;
    double steady_faults = 0, steady_pictures = 0;
    for (auto _ : state) {
        auto source = VideoSource::open(video.path, GifLoad::Whole);
        if (!source) return state.SkipWithError(source.error().full().c_str());
        const double before = cpu_seconds(RUSAGE_SELF);
        const std::int64_t faults_before = bench::minor_faults();
        auto slot = std::make_shared<FrameSlot>();
        auto [commands, received] = channel<PlayerCommand>();
        std::thread playing([&, rx = std::move(received), frames = video_frames(std::move(*source))]() mutable {
            playback_thread(std::move(rx), std::move(frames), slot, Waker());
        });
        commands.send(PlayerCommand::fit(kAreaW, kAreaH));
        commands.send(PlayerCommand::play());
        // The UI's side, a frame every 5 ms: the picture moved out and given back once shown.
        std::optional<std::int64_t> faults_playing, faults_steady;
        std::int64_t faults_at_last_picture = 0;
        double pictures_playing = 0, pictures_steady = 0;
        for (bool started = false;;) {
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
            std::lock_guard lock(slot->mutex);
            if (slot->picture) {
                ++pictures;
                bytes += double(slot->picture->pixels.size());
                slot->kept_pictures->give_back(*std::exchange(slot->picture, std::nullopt));
                if (faults_playing) ++pictures_playing;
                if (!faults_playing && slot->position >= 1.0) faults_playing = bench::minor_faults();
                if (faults_steady) ++pictures_steady;
                if (!faults_steady && slot->position >= kFastSeconds / 2.0) faults_steady = bench::minor_faults();
                faults_at_last_picture = bench::minor_faults();
            }
            started = started || slot->playing;
            if (started && !slot->playing) break;
        }
        { auto gone = std::move(commands); }  // the thread ends with its last sender
        playing.join();
        ours_cpu += cpu_seconds(RUSAGE_SELF) - before;
        faults += double(bench::minor_faults() - faults_before);
        if (faults_playing) {
            playing_faults += double(bench::minor_faults() - *faults_playing);
            playing_pictures += pictures_playing;
        }
        if (faults_steady) {
            steady_faults += double(faults_at_last_picture - *faults_steady);
            steady_pictures += pictures_steady;
        }

        const double children = cpu_seconds(RUSAGE_CHILDREN);
        const auto result = test_support::run_process({"ffmpeg", "-v", "error", "-i", video.path.string(), "-f", "null", "-"},
                                                      "/dev/null", test_support::Output::Discard);
        if (result.status != 0) state.SkipWithError("ffmpeg failed");
        theirs_cpu += cpu_seconds(RUSAGE_CHILDREN) - children;
    }
    const double frames = double(state.iterations()) * kLongFps * kFastSeconds;
    state.counters["kivo_cpu_ms_per_frame"] = ours_cpu * 1000 / frames;
    state.counters["ffmpeg_cpu_ms_per_frame"] = theirs_cpu * 1000 / frames;
    state.counters["cpu_ratio"] = theirs_cpu > 0 ? ours_cpu / theirs_cpu : 0;
    state.counters["minor_faults_per_frame"] = faults / frames;
    state.counters["minor_faults_per_picture_playing"] = playing_pictures > 0 ? playing_faults / playing_pictures : 0;
    state.counters["minor_faults_per_picture_steady"] = steady_pictures > 0 ? steady_faults / steady_pictures : 0;
    state.counters["pictures_per_frame"] = pictures / frames;
    state.counters["screen_bytes_per_frame"] = pictures > 0 ? bytes / pictures : 0;
}
BENCHMARK(BM_PlaybackAgainstFfmpegNull)->Iterations(3)->Unit(benchmark::kSecond)->UseRealTime();

}  // namespace
}  // namespace kivo::player
