// Whole exports from real MP4 and GIF files through the real writers, with a
// stand-in decode that paints each frame a grey of its own: what the copies
// hold (checked by ffprobe, ffmpeg and PIL), and what is left in the folder
// when an export is cancelled, fails or crashes.

#include "player/export_thread.hpp"

#include <fstream>
#include <map>
#include <sstream>
#include <set>

#include <gtest/gtest.h>

#include "core/fatal.hpp"
#include "test_support/process.hpp"
#include "test_support/temp_dir.hpp"

namespace kivo::player {
namespace {

namespace fs = std::filesystem;
using test_support::run_process;

std::uint8_t grey_of(std::size_t i) { return std::uint8_t(i * 4 % 256); }

// Sources made by ffmpeg once per test program, each when first asked for;
// every test copies them into a folder of its own.
class Sources {
public:
    // 96×64, 30 fps, 60 frames, no B-frames.
    static const fs::path& mp4() {
        static const fs::path p = make("source.mp4", "testsrc=size=96x64:rate=30", 60, {"-c:v", "libx264", "-bf", "0"});
        return p;
    }
    // 1920×1080, 30 fps, 30 frames.
    static const fs::path& mp4_1080() {
        static const fs::path p = make("source1080.mp4", "testsrc=size=1920x1080:rate=30", 30,
                                       {"-c:v", "libx264", "-bf", "0", "-preset", "ultrafast"});
        return p;
    }
    // libx264's defaults: B-frames.
    static const fs::path& b_frames() {
        static const fs::path p = make("bframes.mp4", "testsrc=size=96x64:rate=30", 30, {"-c:v", "libx264"});
        return p;
    }
    // 64×48, 10 fps, 20 frames.
    static const fs::path& gif() {
        static const fs::path p = make("source.gif", "testsrc=size=64x48:rate=10", 20, {});
        return p;
    }

private:
    static fs::path make(const std::string& name, const std::string& input, int frames,
                         std::vector<std::string> codec) {
        static test_support::TempDir dir;
        const fs::path out = dir / name;
        std::vector<std::string> argv{"ffmpeg", "-v", "error", "-f", "lavfi", "-i", input, "-frames:v",
                                      std::to_string(frames)};
        argv.insert(argv.end(), codec.begin(), codec.end());
        if (name.ends_with(".mp4")) argv.insert(argv.end(), {"-pix_fmt", "yuv420p"});
        argv.push_back(out.string());
        const auto made = run_process(argv, "/dev/null", test_support::Output::CollectBoth);
        EXPECT_EQ(made.status, 0) << made.err;
        return out;
    }
};

// The stand-in decode and what it does on the way.
struct Stub {
    std::uint32_t width = 96;
    std::uint32_t height = 64;
    std::set<std::size_t> failing;
    std::function<void(std::size_t)> on_frame;  // before frame i is "decoded"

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
        export_video_thread(std::move(prepared.job), stub.decoders());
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

std::map<std::string, std::string> probe(const fs::path& file) {
    const auto r = run_process({"ffprobe", "-v", "error", "-count_frames", "-select_streams", "v:0", "-show_entries",
                                "stream=nb_read_frames,width,height:format=duration", "-of", "default=nw=1",
                                file.string()});
    EXPECT_EQ(r.status, 0) << file;
    std::map<std::string, std::string> values;
    std::istringstream lines(r.out);
    for (std::string line; std::getline(lines, line);)
        if (auto eq = line.find('='); eq != std::string::npos) values[line.substr(0, eq)] = line.substr(eq + 1);
    return values;
}

// The middle pixel's red of frame n as ffmpeg decodes it.
int red_of_frame(const fs::path& file, int n) {
    const auto r = run_process({"ffmpeg", "-v", "error", "-i", file.string(), "-vf",
                                fmt::format("select=eq(n\\,{}),crop=2:2", n), "-frames:v", "1", "-f", "rawvideo",
                                "-pix_fmt", "rgb24", "-"});
    EXPECT_EQ(r.status, 0);
    return r.out.empty() ? -1 : std::uint8_t(r.out[0]);
}

// PIL's view of a GIF: frame count, size, and the sum of the delays in ms.
std::string pil_gif(const fs::path& file) {
    const auto r = run_process({"/usr/bin/python3", "-c",
                                "import sys\nfrom PIL import Image\nim = Image.open(sys.argv[1])\n"
                                "total = 0\nfor k in range(im.n_frames):\n    im.seek(k)\n"
                                "    total += im.info.get('duration', 0)\n"
                                "print(im.n_frames, im.size[0], im.size[1], total)",
                                file.string()});
    EXPECT_EQ(r.status, 0) << r.out;
    return r.out;
}

const export_status::Saved* saved(const ExportStatus& status) {
    const auto* s = std::get_if<export_status::Saved>(&status);
    if (!s) {
        const auto* f = std::get_if<export_status::Failed>(&status);
        ADD_FAILURE() << "not saved: " << (f ? f->text : "other status");
    }
    return s;
}

std::string failed_text(const ExportStatus& status) {
    const auto* f = std::get_if<export_status::Failed>(&status);
    return f ? f->text : "(not failed)";
}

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
    EXPECT_EQ(saved_notice(*s), fmt::format("Saved {} — 2 frames failed to decode and were left out",
                                            s->path.filename().string()));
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
