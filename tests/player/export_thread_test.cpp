// Whole exports from real MP4 and GIF files through the real writers, with a
// stand-in decode that paints each frame a grey of its own: what the copies
// hold (checked by ffprobe, ffmpeg and PIL), and what is left in the folder
// when an export is cancelled, fails or crashes.

#include "player/export_thread.hpp"

#include <fstream>
#include <map>
#include <set>
#include <sstream>

#include <gtest/gtest.h>

#include "core/fatal.hpp"
#include "core/thread.hpp"
#include "player/export_test_support.hpp"
#include "recorder/mp4_muxer.hpp"
#include "test_support/process.hpp"
#include "test_support/temp_dir.hpp"

namespace kivo::player {
namespace {

namespace fs = std::filesystem;
using test_support::run_process;
using namespace export_test;

std::uint8_t grey_of(std::size_t i) { return std::uint8_t(i * 40 % 256); }

// The stand-in decode and what it does on the way.
struct Stub {
    std::uint32_t width = 96;
    std::uint32_t height = 64;
    std::set<std::size_t> failing;
    std::function<void(std::size_t)> on_frame;  // before frame i is "decoded"
    ExportWriter writer = recording_writers();

    ExportDecoders decoders() {
        return [this](VideoSource&) -> FrameDecode {
            return [this](std::size_t i) -> Result<std::optional<RgbaImage>> {
                if (on_frame) on_frame(i);
                if (failing.contains(i)) return fail("bad frame {}", i);
                const std::uint32_t g = grey_of(i);
                return std::optional(RgbaImage::filled(width, height, 0xFF000000u | g << 16 | g << 8 | g));
            };
        };
    }
};

// A writer that starts the part file and takes every frame, then ends as `ends` says.
ExportWriter broken_writer(std::function<Result<void>()> ends) {
    return [ends](const ExportPlan&, recorder::FrameReceiver frames, const fs::path& part, const std::atomic<bool>&) {
        std::ofstream(part) << "half a file";
        while (frames.recv()) {
        }
        return ends();
    };
}

class ExportThread : public ::testing::Test {
protected:
    // Copies `source` into the test's folder under `name` and exports it on this thread.
    ExportStatus run(const fs::path& source, const std::string& name, double in, double out, std::uint8_t quality,
                     Stub& stub) {
        source_ = *dir_ / name;
        fs::copy_file(source, source_);
        PreparedExport prepared = prepare_export({source_, in, out, quality}, Waker{}, kivo::clock());
        output_ = prepared.job.output;
        cancel_ = prepared.job.cancel;
        // On a thread of its own, as the player starts it, so that a crash in it is caught.
        auto thread = spawn("export", [&, job = std::move(prepared.job)]() mutable {
            export_video_thread(std::move(job), stub.decoders(), stub.writer);
        });
        EXPECT_TRUE(thread.join());
        handle_ = std::move(prepared.handle);
        return poll_export(handle_);
    }

    // Everything in the folder but the source, hidden files included.
    std::vector<std::string> left_behind() const {
        std::vector<std::string> names;
        for (const auto& e : fs::directory_iterator(dir_->path()))
            if (e.path() != source_) names.push_back(e.path().filename().string());
        return names;
    }

    // A folder of its own for each export.
    void fresh_folder() { dir_ = std::make_unique<test_support::TempDir>(); }

    std::unique_ptr<test_support::TempDir> dir_ = std::make_unique<test_support::TempDir>();
    fs::path source_, output_;
    std::shared_ptr<std::atomic<bool>> cancel_;
    ExportHandle handle_;
};

TEST_F(ExportThread, TrimmedMp4CopyHoldsTheTrimmedFrames) {
    Stub stub;
    const ExportStatus status = run(Sources::mp4(), "clip.MP4", 0.5, 1.5, kSameFormat, stub);
    const auto* s = saved(status);
    ASSERT_TRUE(s);
    EXPECT_EQ(s->path, output_);
    EXPECT_EQ(s->path.parent_path(), dir_->path());
    EXPECT_EQ(s->path.extension(), ".MP4");  // the source's extension as written
    EXPECT_TRUE(s->path.filename().string().starts_with("Kivo "));
    EXPECT_EQ(s->frames_left_out, 0u);
    EXPECT_EQ(left_behind(), std::vector<std::string>{s->path.filename().string()});

    auto p = probe(s->path);
    EXPECT_EQ(p["width"], "96");
    EXPECT_EQ(p["height"], "64");
    EXPECT_NEAR(std::stoi(p["nb_read_frames"]), 30, 1);
    EXPECT_NEAR(std::stod(p["duration"]), 1.0, 1.0 / 30 + 1e-6);
    // Frames 15 to 44 of the source, in order.
    EXPECT_NEAR(red_of_frame(s->path, 0), grey_of(15), 6);
    EXPECT_NEAR(red_of_frame(s->path, 29), grey_of(44), 6);
}

TEST_F(ExportThread, Mp4ToSmallGif) {
    Stub stub{1920, 1080};
    const ExportStatus status = run(Sources::mp4_1080(), "wide.mp4", 0.0, 1.0, 0, stub);
    const auto* s = saved(status);
    ASSERT_TRUE(s);
    EXPECT_EQ(s->path.extension(), ".gif");
    EXPECT_EQ(pil_gif(s->path), "10 640 360 1000\n");
    EXPECT_EQ(left_behind(), std::vector<std::string>{s->path.filename().string()});
}

TEST_F(ExportThread, GifTrimmedCopyKeepsItsFramesAndTiming) {
    Stub stub{64, 48};
    const ExportStatus status = run(Sources::gif(), "anim.gif", 0.5, 1.5, kSameFormat, stub);
    const auto* s = saved(status);
    ASSERT_TRUE(s);
    EXPECT_EQ(s->path.extension(), ".gif");
    EXPECT_EQ(pil_gif(s->path), "10 64 48 1000\n");
}

// An MP4 of five samples, frame 2 held for 0.8 s, muxed by our own muxer
// (the stand-in decode never reads the samples).
fs::path held_frame_mp4(const fs::path& folder) {
    std::vector<std::uint8_t> bytes;
    const recorder::Mp4WriteFn write = [](std::int64_t offset, const std::uint8_t* data, std::size_t size, void* ctx) {
        auto& out = *static_cast<std::vector<std::uint8_t>*>(ctx);
        if (out.size() < std::size_t(offset) + size) out.resize(std::size_t(offset) + size);
        std::copy_n(data, size, out.begin() + offset);
        return 0;
    };
    auto muxer = recorder::Mp4Muxer::open(write, &bytes);
    const int track = muxer->add_track(10, 96, 64);
    EXPECT_EQ(muxer->set_sps(track, std::vector<std::uint8_t>{0x67, 0x64, 0x00, 0x1F, 0xAC}), 0);
    EXPECT_EQ(muxer->set_pps(track, std::vector<std::uint8_t>{0x68, 0xEE, 0x3C, 0xB0}), 0);
    for (const std::uint32_t ticks : {1, 1, 8, 1, 1})
        EXPECT_EQ(muxer->put_sample(track, std::vector<std::uint8_t>{0, 0, 0, 1, 0x65}, ticks, true), 0);
    EXPECT_EQ(muxer->close(), 0);
    const fs::path path = folder / "held.mp4";
    std::ofstream(path, std::ios::binary)
        .write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
    return path;
}

TEST_F(ExportThread, AHeldFrameStaysOnScreenForItsWholeInterval) {
    test_support::TempDir made;
    Stub stub;
    const ExportStatus status = run(held_frame_mp4(made.path()), "held.mp4", 0.0, 1.2, kSameFormat, stub);
    const auto* s = saved(status);
    ASSERT_TRUE(s);
    // Four frames a second: frame 2 fills the slots from 0.25 s to 1 s, and
    // frame 3 comes at its own time instead of stretching over them.
    const std::vector<int> expected = {grey_of(0), grey_of(2), grey_of(2), grey_of(2), grey_of(3)};
    ASSERT_EQ(probe(s->path)["nb_read_frames"], "5");
    for (std::size_t n = 0; n < expected.size(); ++n) EXPECT_NEAR(red_of_frame(s->path, int(n)), expected[n], 3) << n;
}

TEST_F(ExportThread, AFileAtTheReservedNameKeepsItAndTheCopyTakesTheNextNumber) {
    Stub stub;
    stub.on_frame = [&](std::size_t i) {
        if (i == 16) std::ofstream(output_) << "someone else's";
    };
    const ExportStatus status = run(Sources::mp4(), "clip.mp4", 0.5, 1.0, kSameFormat, stub);
    const auto* s = saved(status);
    ASSERT_TRUE(s);
    EXPECT_EQ(s->path, *dir_ / (output_.stem().string() + " (2).mp4"));
    std::ifstream kept(output_);
    EXPECT_EQ(std::string(std::istreambuf_iterator<char>(kept), {}), "someone else's");
    EXPECT_EQ(left_behind().size(), 2u);  // the other file and the copy, no part file
}

TEST_F(ExportThread, CancelLeavesNothing) {
    Stub stub;
    stub.on_frame = [&](std::size_t i) {
        if (i == 18) cancel_->store(true);
    };
    const ExportStatus status = run(Sources::mp4(), "clip.mp4", 0.5, 1.5, kSameFormat, stub);
    EXPECT_TRUE(std::holds_alternative<export_status::Cancelled>(status));
    EXPECT_EQ(left_behind(), std::vector<std::string>{});  // no part file, no copy, no reservation
}

TEST_F(ExportThread, FramesThatFailAreLeftOutAndTold) {
    Stub stub;
    stub.failing = {20, 21};
    const ExportStatus status = run(Sources::mp4(), "clip.mp4", 0.5, 1.5, kSameFormat, stub);
    const auto* s = saved(status);
    ASSERT_TRUE(s);
    EXPECT_EQ(s->frames_left_out, 2u);
    EXPECT_EQ(saved_notice(*s),
              fmt::format("Saved {} — 2 frames failed to decode and were left out", s->path.filename().string()));
    EXPECT_NEAR(std::stoi(probe(s->path)["nb_read_frames"]), 30, 1);
}

TEST_F(ExportThread, FailuresLeaveNothingBehind) {
    const struct {
        const char* name;
        std::function<fs::path()> source;
        std::function<void(Stub&)> arrange;
        std::string text;
    } cases[] = {
        {"all frames fail", [] { return Sources::mp4(); },
         [](Stub& s) {
             for (std::size_t i = 0; i < 60; ++i) s.failing.insert(i);
         },
         "Saving failed: none of the video's frames could be decoded: bad frame 44"},
        {"B-frames", [] { return Sources::b_frames(); }, [](Stub&) {},
         "Saving failed: this video stores its frames out of order (B-frames), which Kivo's player doesn't "
         "support"},
        {"writer fails", [] { return Sources::mp4(); },
         [](Stub& s) {
             s.writer = broken_writer([]() -> Result<void> { return fail("writing the MP4 file: disk full"); });
         },
         "Saving failed: writing the MP4 file: disk full"},
        {"export thread crash", [] { return Sources::mp4(); },
         [](Stub& s) { s.writer = broken_writer([]() -> Result<void> { fatal("writer fell over"); }); },
         "Saving failed: the export crashed"},
        {"decoder crash", [] { return Sources::mp4(); },
         [](Stub& s) {
             s.on_frame = [](std::size_t i) {
                 if (i == 17) fatal("decoder fell over");
             };
         },
         "Saving failed: decoding the video crashed"},
    };
    const FatalHook quiet = take_fatal_hook();
    set_fatal_hook([](const FatalInfo&) {});
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        fresh_folder();
        Stub stub;
        c.arrange(stub);
        const ExportStatus status = run(c.source(), "clip.mp4", 0.5, 1.5, kSameFormat, stub);
        EXPECT_EQ(failed_text(status), c.text);
        EXPECT_EQ(left_behind(), std::vector<std::string>{});
    }
    set_fatal_hook(quiet);
}

TEST_F(ExportThread, AMissingSourceFailsAndGivesTheNameBack) {
    Stub stub;
    source_ = *dir_ / "gone.mp4";
    PreparedExport prepared = prepare_export({source_, 0, 1, kSameFormat}, Waker{}, kivo::clock());
    bool woken = false;
    prepared.job.waker = Waker([&](std::chrono::milliseconds) { woken = true; });
    export_video_thread(std::move(prepared.job), stub.decoders());
    EXPECT_NE(failed_text(poll_export(prepared.handle)), "(not failed)");
    EXPECT_TRUE(woken);
    EXPECT_EQ(left_behind(), std::vector<std::string>{});
}

}  // namespace
}  // namespace kivo::player
