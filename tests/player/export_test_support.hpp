#pragma once
// Sources for the export's tests, made by ffmpeg, and what ffprobe, ffmpeg
// and PIL say of the copies.

#include <filesystem>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include <fmt/format.h>
#include <gtest/gtest.h>

#include "player/export.hpp"
#include "test_support/process.hpp"
#include "test_support/temp_dir.hpp"

namespace kivo::player::export_test {

namespace fs = std::filesystem;
using test_support::run_process;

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
    // As mp4(), with a keyframe every 10 frames and none elsewhere.
    static const fs::path& mp4_gop10() {
        static const fs::path p = make("gop10.mp4", "testsrc=size=96x64:rate=30", 60,
                                       {"-c:v", "libx264", "-bf", "0", "-g", "10", "-sc_threshold", "0"});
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
        std::vector<std::string> argv{
            "ffmpeg", "-v", "error", "-f", "lavfi", "-i", input, "-frames:v", std::to_string(frames)};
        argv.insert(argv.end(), codec.begin(), codec.end());
        if (name.ends_with(".mp4")) argv.insert(argv.end(), {"-pix_fmt", "yuv420p"});
        argv.push_back(out.string());
        const auto made = run_process(argv, "/dev/null", test_support::Output::CollectBoth);
        EXPECT_EQ(made.status, 0) << made.err;
        return out;
    }
};

inline std::map<std::string, std::string> probe(const fs::path& file) {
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
inline int red_of_frame(const fs::path& file, int n) {
    const auto r = run_process({"ffmpeg", "-v", "error", "-i", file.string(), "-vf",
                                fmt::format("select=eq(n\\,{}),crop=2:2", n), "-frames:v", "1", "-f", "rawvideo",
                                "-pix_fmt", "rgb24", "-"});
    EXPECT_EQ(r.status, 0);
    return r.out.empty() ? -1 : std::uint8_t(r.out[0]);
}

// PIL's view of a GIF: frame count, size, and the sum of the delays in ms.
inline std::string pil_gif(const fs::path& file) {
    const auto r = run_process({"/usr/bin/python3", "-c",
                                "import sys\nfrom PIL import Image\nim = Image.open(sys.argv[1])\n"
                                "total = 0\nfor k in range(im.n_frames):\n    im.seek(k)\n"
                                "    total += im.info.get('duration', 0)\n"
                                "print(im.n_frames, im.size[0], im.size[1], total)",
                                file.string()});
    EXPECT_EQ(r.status, 0) << r.out;
    return r.out;
}

inline const export_status::Saved* saved(const ExportStatus& status) {
    const auto* s = std::get_if<export_status::Saved>(&status);
    if (!s) {
        const auto* f = std::get_if<export_status::Failed>(&status);
        ADD_FAILURE() << "not saved: " << (f ? f->text : "other status");
    }
    return s;
}

inline std::string failed_text(const ExportStatus& status) {
    const auto* f = std::get_if<export_status::Failed>(&status);
    return f ? f->text : "(not failed)";
}

}  // namespace kivo::player::export_test
